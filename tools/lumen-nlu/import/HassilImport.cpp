#include "import/HassilImport.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <set>
#include <vector>

#include "cli/FileText.h"
#include "cli/ToolError.h"
#include "import/PrettyJson.h"
#include "support/ControlCharacters.h"
#include "support/Utf8Text.h"

namespace lumen::cli {

namespace {

namespace fs = std::filesystem;

// A file of the checkout as its messages name it.
std::string Shown(const fs::path& path) { return path.string(); }

YAML::Node LoadYaml(const fs::path& path) {
  const std::string text = ReadFileText(path.string());
  try {
    return YAML::Load(text);
  } catch (const YAML::Exception& e) {
    throw ToolError(Shown(path) + ":" + std::to_string(e.mark.line + 1) + ":" +
                    std::to_string(e.mark.column + 1) + ": " + e.msg);
  }
}

// A member that is absent is an invalid node, whose type must not be asked.
std::optional<std::string> Text(const YAML::Node& node) {
  if (!node || !node.IsScalar()) return std::nullopt;
  return node.Scalar();
}

// A scalar as JSON: a plain (unquoted) YAML number stays a number, anything
// else is its text.
PrettyJson Scalar(const YAML::Node& node) {
  if (node.Tag() != "!") {
    if (std::string number = JsonNumberText(node.Scalar()); !number.empty()) {
      return PrettyJson::Number(std::move(number));
    }
  }
  return PrettyJson::String(node.Scalar());
}

// A mapping's key as a name: YAML lets a key be a list, a mapping or
// null, none of which names anything here.
std::optional<std::string> Name(const YAML::Node& key) {
  if (!key.IsScalar() || key.Scalar().empty()) return std::nullopt;
  return key.Scalar();
}

// A key as the lines of what was not imported name it: quoted, control
// characters escaped, and a long one cut at a character's start.
std::string Quoted(const std::string& key) {
  constexpr size_t kShown = 60;
  if (key.size() <= kShown) return "\"" + EscapeControlCharacters(key) + "\"";
  size_t cut = kShown;
  while (cut > 0 && (static_cast<unsigned char>(key[cut]) & 0xC0) == 0x80) --cut;
  return "\"" + EscapeControlCharacters(key.substr(0, cut)) + "...\"";
}

// Language codes as folders and files write them: "pt-BR" is "pt_br".
bool SameLanguage(const std::string& a, const std::string& b) {
  const auto normal = [](char c) {
    return c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return normal(x) == normal(y); });
}

bool IsTrue(const YAML::Node& node) {
  if (!node || !node.IsScalar()) return false;
  const std::string& s = node.Scalar();
  return s == "true" || s == "True" || s == "TRUE" || s == "yes" || s == "on";
}

// Whether a name is written as a template of alternatives and optional
// parts only ("Trader Joe[']s"): its brackets nest, and it names no list
// or rule.
bool IsNameTemplate(const std::string& name) {
  std::string open;
  for (const char c : name) {
    if (c == '{' || c == '}' || c == '<' || c == '>') return false;
    if (c == '(' || c == '[') open += c;
    if (c == ')' || c == ']') {
      if (open.empty() || open.back() != (c == ')' ? '(' : '[')) return false;
      open.pop_back();
    }
    if ((c == '|' || c == ';') && open.empty()) return false;
  }
  return open.empty();
}

bool HasTemplateSyntax(const std::string& name) {
  return name.find_first_of("()[]{}<>|;") != std::string::npos;
}

// A name as the `in` of a list value, which is a template: a name that is
// no template of its own has the characters of template syntax written as
// spaces, which match the punctuation and spaces a query holds there.
std::string LiteralTemplate(const std::string& name) {
  if (IsNameTemplate(name)) return name;
  std::string out;
  for (const char c : name) {
    if (!HasTemplateSyntax(std::string(1, c))) {
      out += c;
    } else if (!out.empty() && out.back() != ' ') {
      out += ' ';
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The most items (sentences, list values, data blocks, skip words, context
// values) and bytes of text one import writes: YAML aliases can repeat a
// node without bound, and the import stops instead of writing without end.
inline constexpr size_t kMaxItems = size_t{1} << 18;
inline constexpr size_t kMaxTextBytes = size_t{1} << 26;

// One value of the lists area, floor and name: each of its spellings as
// `in`, its name as `out`, its attributes as `context`.
struct Entity {
  std::vector<std::string> spellings;
  std::string name;
  std::vector<std::pair<std::string, std::string>> context;
};

class Importer {
 public:
  explicit Importer(HassilImport& out) : out_(out) {}

  void ReadSentenceFile(const fs::path& path, const std::string& language);
  void ReadEntities(const fs::path& path);
  void NoEntities();
  // The configuration; sets the counts of intents and lists.
  std::string Write();

 private:
  void Skip(const std::string& kind) { ++out_.notImported[kind]; }
  void Count() {
    if (++items_ > kMaxItems) {
      throw ToolError("the input spells more than " + std::to_string(kMaxItems) +
                      " sentences, values and blocks (YAML aliases repeating themselves?)");
    }
  }
  // A text the configuration holds, charged to the bound on its bytes.
  PrettyJson Str(const std::string& text) {
    textBytes_ += text.size();
    if (textBytes_ > kMaxTextBytes) {
      throw ToolError("the input spells more than " + std::to_string(kMaxTextBytes >> 20) +
                      " MiB of text (YAML aliases repeating themselves?)");
    }
    if (!IsValidUtf8(text)) {
      Skip("texts that are not UTF-8 (their other bytes written as U+FFFD)");
      return PrettyJson::String(ValidUtf8(text));
    }
    return PrettyJson::String(text);
  }
  // key's name, or nothing (and the kind named) when it is no text.
  std::optional<std::string> KeyName(const YAML::Node& key, const std::string& kind) {
    std::optional<std::string> name = Name(key);
    if (!name) Skip(kind + " whose name is no text");
    return name;
  }
  // A scalar as Scalar() gives it, a text charged as Str() does.
  PrettyJson ScalarValue(const YAML::Node& node) {
    PrettyJson value = Scalar(node);
    if (value.kind() == PrettyJson::Kind::kString) return Str(node.Scalar());
    return value;
  }
  void AppendEntity(PrettyJson& values, const Entity& entity);

  std::optional<PrettyJson> List(const YAML::Node& node);
  std::optional<PrettyJson> ListValue(const YAML::Node& node);
  std::optional<PrettyJson> Range(const YAML::Node& node);
  std::optional<PrettyJson> Group(const YAML::Node& node);
  std::optional<PrettyJson> ContextTests(const YAML::Node& node);
  void ReadLists(const YAML::Node& node, std::map<std::string, PrettyJson>& into);
  void ReadRules(const YAML::Node& node, std::map<std::string, std::string>& into,
                 const std::string& where);

  HassilImport& out_;
  std::map<std::string, PrettyJson> lists_;
  std::map<std::string, std::string> rules_;
  std::vector<std::string> skipWords_;  // in their order, each once
  std::set<std::string> skipWordSet_;
  bool ignoreWhitespace_ = false;
  std::map<std::string, std::vector<PrettyJson>> intents_;
  size_t items_ = 0;
  size_t textBytes_ = 0;
};

std::optional<PrettyJson> Importer::ListValue(const YAML::Node& node) {
  if (node.IsScalar()) return Str(node.Scalar());
  if (!node.IsMap()) {
    Skip("list values that are neither text nor a mapping");
    return std::nullopt;
  }
  const std::optional<std::string> in = Text(node["in"]);
  if (!in) {
    Skip("list values without a text \"in\"");
    return std::nullopt;
  }
  PrettyJson value = PrettyJson::Object();
  value.Add("in", Str(*in));
  if (const YAML::Node out = node["out"]; out && !out.IsNull()) {
    if (!out.IsScalar()) {
      Skip("list values whose \"out\" is no scalar");
      return std::nullopt;
    }
    value.Add("out", ScalarValue(out));
  }
  if (const YAML::Node context = node["context"]; context) {
    PrettyJson names = PrettyJson::Object();
    bool whole = context.IsMap();
    if (whole) {
      for (const auto& entry : context) {
        const std::optional<std::string> text = Text(entry.second);
        if (!text) {
          whole = false;
          break;
        }
        const std::optional<std::string> name = Name(entry.first);
        if (!name) {
          whole = false;
          break;
        }
        names.Add(*name, Str(*text));
      }
    }
    if (!whole) {
      Skip("list values whose \"context\" is not names to texts");
      return std::nullopt;
    }
    value.Add("context", std::move(names));
  }
  for (const auto& entry : node) {
    const std::string key = entry.first.Scalar();
    if (key != "in" && key != "out" && key != "context") Skip(Quoted(key) + " in list values");
  }
  return value;
}

std::optional<PrettyJson> Importer::Range(const YAML::Node& node) {
  if (!node.IsMap()) {
    Skip("ranges that are no mapping");
    return std::nullopt;
  }
  PrettyJson range = PrettyJson::Object();
  for (const char* bound : {"from", "to", "step", "multiplier"}) {
    const YAML::Node value = node[bound];
    if (!value) continue;
    std::string number = value.IsScalar() ? JsonNumberText(value.Scalar()) : "";
    if (number.empty()) {
      Skip("ranges whose \"" + std::string(bound) + "\" is no number");
      return std::nullopt;
    }
    range.Add(bound, PrettyJson::Number(std::move(number)));
  }
  if (!node["from"] || !node["to"]) {
    Skip("ranges without \"from\" and \"to\"");
    return std::nullopt;
  }
  for (const char* label : {"fractions", "type"}) {
    if (const std::optional<std::string> text = Text(node[label]); text) {
      range.Add(label, Str(*text));
    }
  }
  for (const auto& entry : node) {
    const std::string key = entry.first.Scalar();
    if (key == "from" || key == "to" || key == "step" || key == "multiplier" ||
        key == "fractions" || key == "type") {
      continue;
    }
    // Digits and number words are both read unless a range says otherwise.
    if ((key == "digits" || key == "words") && IsTrue(entry.second)) continue;
    Skip(Quoted(key) + " in ranges");
  }
  return range;
}

std::optional<PrettyJson> Importer::List(const YAML::Node& node) {
  if (!node.IsMap()) {
    Skip("lists that are no mapping");
    return std::nullopt;
  }
  PrettyJson list = PrettyJson::Object();
  std::string kind;
  if (const YAML::Node values = node["values"]; values && values.IsSequence()) {
    kind = "values";
    PrettyJson items = PrettyJson::Array();
    for (const YAML::Node& item : values) {
      Count();
      if (std::optional<PrettyJson> value = ListValue(item)) items.Append(std::move(*value));
    }
    list.Add("values", std::move(items));
  } else if (const YAML::Node range = node["range"]; range) {
    kind = "range";
    std::optional<PrettyJson> read = Range(range);
    if (!read) return std::nullopt;
    list.Add("range", std::move(*read));
  } else if (IsTrue(node["wildcard"])) {
    kind = "wildcard";
    list.Add("wildcard", PrettyJson::Bool(true));
  } else {
    Skip("lists of no known kind (values, range, wildcard)");
    return std::nullopt;
  }
  for (const auto& entry : node) {
    const std::string key = entry.first.Scalar();
    if (key != kind) Skip(Quoted(key) + " in lists");
  }
  return list;
}

void Importer::ReadLists(const YAML::Node& node, std::map<std::string, PrettyJson>& into) {
  if (!node) return;
  if (!node.IsMap()) {
    Skip("\"lists\" that are no mapping");
    return;
  }
  for (const auto& entry : node) {
    const std::optional<std::string> name = KeyName(entry.first, "lists");
    if (!name) continue;
    if (std::optional<PrettyJson> list = List(entry.second)) {
      into.insert_or_assign(*name, std::move(*list));
    }
  }
}

void Importer::ReadRules(const YAML::Node& node, std::map<std::string, std::string>& into,
                         const std::string& where) {
  if (!node) return;
  if (!node.IsMap()) {
    Skip("\"expansion_rules\" that are no mapping");
    return;
  }
  for (const auto& entry : node) {
    const std::optional<std::string> name = KeyName(entry.first, "expansion rules");
    if (!name) continue;
    if (const std::optional<std::string> body = Text(entry.second)) {
      textBytes_ += body->size();
      into.insert_or_assign(*name, *body);
    } else {
      Skip("expansion rules " + where + " that are no text");
    }
  }
}

std::optional<PrettyJson> Importer::ContextTests(const YAML::Node& node) {
  if (!node.IsMap()) {
    Skip("context tests that are no mapping");
    return std::nullopt;
  }
  PrettyJson tests = PrettyJson::Object();
  for (const auto& entry : node) {
    const std::optional<std::string> key = KeyName(entry.first, "context tests");
    if (!key) continue;
    const std::string& name = *key;
    const YAML::Node& value = entry.second;
    if (value.IsScalar()) {
      tests.Add(name, Str(value.Scalar()));
    } else if (value.IsSequence() &&
               std::all_of(value.begin(), value.end(),
                           [](const YAML::Node& v) { return v.IsScalar(); })) {
      PrettyJson any = PrettyJson::Array();
      for (const YAML::Node& v : value) {
        Count();
        any.Append(Str(v.Scalar()));
      }
      tests.Add(name, std::move(any));
    } else if (value.IsMap() && value.size() == 1 && IsTrue(value["slot"])) {
      PrettyJson slot = PrettyJson::Object();
      slot.Add("slot", PrettyJson::Bool(true));
      tests.Add(name, std::move(slot));
    } else {
      Skip("context tests other than a text, a list of texts or {slot: true}");
    }
  }
  return tests;
}

std::optional<PrettyJson> Importer::Group(const YAML::Node& node) {
  if (!node.IsMap() || !node["sentences"] || !node["sentences"].IsSequence()) {
    Skip("data blocks without a list of sentences");
    return std::nullopt;
  }
  PrettyJson group = PrettyJson::Object();
  PrettyJson& sentences = group.Add("sentences", PrettyJson::Array());
  for (const YAML::Node& sentence : node["sentences"]) {
    Count();
    if (const std::optional<std::string> text = Text(sentence)) {
      sentences.Append(Str(*text));
      ++out_.sentences;
    } else {
      Skip("sentences that are no text");
    }
  }
  if (sentences.empty()) {
    Skip("data blocks without a list of sentences");
    return std::nullopt;
  }
  if (const YAML::Node slots = node["slots"]; slots) {
    PrettyJson constants = PrettyJson::Object();
    if (slots.IsMap()) {
      for (const auto& entry : slots) {
        const std::optional<std::string> name = KeyName(entry.first, "constant slots");
        if (!name) continue;
        if (entry.second.IsScalar()) {
          constants.Add(*name, Str(entry.second.Scalar()));
        } else {
          Skip("constant slots that are no text");
        }
      }
    } else {
      Skip("\"slots\" that are no mapping");
    }
    if (!constants.empty()) group.Add("slots", std::move(constants));
  }
  for (const auto& [yaml, json] : {std::pair{"requires_context", "requiresContext"},
                                   std::pair{"excludes_context", "excludesContext"}}) {
    if (const YAML::Node tests = node[yaml]; tests) {
      if (std::optional<PrettyJson> read = ContextTests(tests); read && !read->empty()) {
        group.Add(json, std::move(*read));
      }
    }
  }
  std::map<std::string, std::string> rules;
  ReadRules(node["expansion_rules"], rules, "of data blocks");
  if (!rules.empty()) {
    PrettyJson& json = group.Add("expansionRules", PrettyJson::Object());
    for (const auto& [name, body] : rules) json.Add(name, PrettyJson::String(body));
  }
  std::map<std::string, PrettyJson> lists;
  ReadLists(node["lists"], lists);
  if (!lists.empty()) {
    PrettyJson& json = group.Add("lists", PrettyJson::Object());
    for (auto& [name, list] : lists) json.Add(name, std::move(list));
  }
  if (const std::optional<std::string> response = Text(node["response"])) {
    group.Add("response", Str(*response));
  }
  for (const auto& entry : node) {
    const std::string key = entry.first.Scalar();
    // required_keywords only narrows which sentences are tried: the
    // sentences decide alone here.
    if (key == "sentences" || key == "slots" || key == "requires_context" ||
        key == "excludes_context" || key == "expansion_rules" || key == "lists" ||
        key == "response" || key == "required_keywords") {
      continue;
    }
    Skip(Quoted(key) + " in data blocks");
  }
  return group;
}

void Importer::ReadSentenceFile(const fs::path& path, const std::string& language) {
  const YAML::Node doc = LoadYaml(path);
  ++out_.files;
  if (doc.IsNull()) return;
  if (!doc.IsMap()) throw ToolError(Shown(path) + ": the file is no YAML mapping");
  if (const std::optional<std::string> named = Text(doc["language"]);
      named && !SameLanguage(*named, language)) {
    Skip("files of another language (their \"language\" is not the folder's)");
    return;
  }
  for (const auto& entry : doc) {
    const std::string key = entry.first.Scalar();
    const YAML::Node& value = entry.second;
    if (key == "language") {
      // Read above.
    } else if (key == "responses") {
      // The assistant's replies to errors: nothing a query is matched with.
    } else if (key == "lists") {
      ReadLists(value, lists_);
    } else if (key == "expansion_rules") {
      ReadRules(value, rules_, "of the files");
    } else if (key == "skip_words") {
      if (!value.IsSequence()) {
        Skip("\"skip_words\" that are no list");
        continue;
      }
      for (const YAML::Node& word : value) {
        Count();
        if (const std::optional<std::string> text = Text(word)) {
          if (skipWordSet_.insert(*text).second) skipWords_.push_back(*text);
        } else {
          Skip("skip words that are no text");
        }
      }
    } else if (key == "settings") {
      if (!value.IsMap()) {
        Skip("\"settings\" that are no mapping");
        continue;
      }
      for (const auto& setting : value) {
        const std::string name = setting.first.Scalar();
        if (name == "ignore_whitespace") {
          ignoreWhitespace_ = ignoreWhitespace_ || IsTrue(setting.second);
        } else if (name != "filter_with_regex") {  // a speed setting of another matcher
          Skip(Quoted(name) + " in settings");
        }
      }
    } else if (key == "intents") {
      if (!value.IsMap()) {
        Skip("\"intents\" that are no mapping");
        continue;
      }
      for (const auto& intent : value) {
        const std::optional<std::string> intentName = KeyName(intent.first, "intents");
        if (!intentName) continue;
        std::vector<PrettyJson>& groups = intents_[*intentName];
        if (!intent.second.IsMap()) {
          Skip("intents that are no mapping");
          continue;
        }
        for (const auto& member : intent.second) {
          const std::string name = member.first.Scalar();
          if (name != "data") {
            Skip(Quoted(name) + " in intents");
            continue;
          }
          if (!member.second.IsSequence()) {
            Skip("\"data\" that is no list");
            continue;
          }
          for (const YAML::Node& block : member.second) {
            Count();
            if (std::optional<PrettyJson> group = Group(block)) {
              groups.push_back(std::move(*group));
              ++out_.groups;
            }
          }
        }
      }
    } else {
      Skip(Quoted(key) + " at the top of sentence files");
    }
  }
}

void Importer::AppendEntity(PrettyJson& values, const Entity& entity) {
  // A name that is a template ("Trader Joe[']s") has as canonical value
  // the spelling its match took ("Trader Joes"), as have its aliases.
  const bool spelt = IsNameTemplate(entity.name) && HasTemplateSyntax(entity.name);
  for (const std::string& spelling : entity.spellings) {
    const std::string in = LiteralTemplate(spelling);
    if (in.empty()) continue;
    PrettyJson value = PrettyJson::Object();
    value.Add("in", Str(in));
    if (!spelt) value.Add("out", Str(entity.name));
    if (!entity.context.empty()) {
      PrettyJson& context = value.Add("context", PrettyJson::Object());
      for (const auto& [name, text] : entity.context) context.Add(name, Str(text));
    }
    values.Append(std::move(value));
  }
}

void Importer::ReadEntities(const fs::path& path) {
  const YAML::Node doc = LoadYaml(path);
  if (!doc.IsMap() && !doc.IsNull()) throw ToolError(Shown(path) + ": the file is no YAML mapping");

  // The spellings of one entry: its name, then its aliases.
  auto spellings = [this](const YAML::Node& entry, const std::string& name) {
    std::vector<std::string> out{name};
    std::set<std::string> seen{name};
    const YAML::Node aliases = entry["aliases"];
    if (aliases && !aliases.IsSequence() && !aliases.IsNull()) Skip("\"aliases\" that are no list");
    if (aliases && aliases.IsSequence()) {
      for (const YAML::Node& alias : aliases) {
        Count();
        if (const std::optional<std::string> text = Text(alias); text && !text->empty()) {
          if (seen.insert(*text).second) out.push_back(*text);
        } else {
          Skip("aliases that are no text");
        }
      }
    }
    return out;
  };
  auto entries = [this, &doc](const char* section) {
    std::vector<YAML::Node> out;
    const YAML::Node entry = doc.IsMap() ? doc[section] : YAML::Node();
    if (entry && entry.IsSequence()) {
      for (const YAML::Node& one : entry) out.push_back(one);
    } else if (entry && !entry.IsNull()) {
      Skip("\"" + std::string(section) + "\" that are no list");
    }
    return out;
  };
  auto checkMembers = [this](const YAML::Node& entry, const char* section,
                             std::initializer_list<std::string_view> known) {
    for (const auto& member : entry) {
      const std::string key = member.first.Scalar();
      if (std::find(known.begin(), known.end(), key) == known.end()) {
        Skip(Quoted(key) + " in " + section);
      }
    }
  };

  std::map<std::string, std::string> floorNames;  // id -> name
  PrettyJson floors = PrettyJson::Array();
  for (const YAML::Node& floor : entries("floors")) {
    Count();
    const std::optional<std::string> name = floor.IsMap() ? Text(floor["name"]) : std::nullopt;
    if (!name || name->empty()) {
      Skip("floors without a name");
      continue;
    }
    checkMembers(floor, "floors", {"name", "id", "aliases", "level"});
    if (const std::optional<std::string> id = Text(floor["id"])) floorNames[*id] = *name;
    AppendEntity(floors, Entity{spellings(floor, *name), *name, {{"floor", *name}}});
    ++out_.entities;
  }

  struct AreaPlace {
    std::string name;
    std::string floor;
  };
  std::map<std::string, AreaPlace> areaPlaces;  // id -> name and floor name
  auto floorOf = [&floorNames](const YAML::Node& entry) {
    const std::optional<std::string> id = Text(entry["floor"]);
    if (!id) return std::string();
    const auto it = floorNames.find(*id);
    return it == floorNames.end() ? *id : it->second;
  };
  PrettyJson areas = PrettyJson::Array();
  for (const YAML::Node& area : entries("areas")) {
    Count();
    const std::optional<std::string> name = area.IsMap() ? Text(area["name"]) : std::nullopt;
    if (!name || name->empty()) {
      Skip("areas without a name");
      continue;
    }
    checkMembers(area, "areas", {"name", "id", "floor", "aliases"});
    const std::string floor = floorOf(area);
    if (const std::optional<std::string> id = Text(area["id"])) areaPlaces[*id] = {*name, floor};
    Entity entity{spellings(area, *name), *name, {{"area", *name}}};
    if (!floor.empty()) entity.context.emplace_back("floor", floor);
    AppendEntity(areas, entity);
    ++out_.entities;
  }

  PrettyJson names = PrettyJson::Array();
  for (const YAML::Node& device : entries("entities")) {
    Count();
    const std::optional<std::string> name = device.IsMap() ? Text(device["name"]) : std::nullopt;
    if (!name || name->empty()) {
      Skip("entities without a name");
      continue;
    }
    checkMembers(device, "entities",
                 {"name", "id", "area", "floor", "state", "attributes", "aliases"});
    Entity entity{spellings(device, *name), *name, {}};
    if (const std::optional<std::string> id = Text(device["id"]); id) {
      if (const size_t dot = id->find('.'); dot != std::string::npos && dot > 0) {
        entity.context.emplace_back("domain", id->substr(0, dot));
      }
    }
    std::string floor = floorOf(device);
    if (const std::optional<std::string> area = Text(device["area"]); area) {
      const auto it = areaPlaces.find(*area);
      entity.context.emplace_back("area", it == areaPlaces.end() ? *area : it->second.name);
      if (floor.empty() && it != areaPlaces.end()) floor = it->second.floor;
    }
    if (!floor.empty()) entity.context.emplace_back("floor", floor);
    const YAML::Node attributes = device["attributes"];
    if (attributes && !attributes.IsMap() && !attributes.IsNull()) {
      Skip("\"attributes\" that are no mapping");
    }
    if (attributes && attributes.IsMap()) {
      if (const std::optional<std::string> deviceClass = Text(attributes["device_class"])) {
        entity.context.emplace_back("device_class", *deviceClass);
      }
    }
    AppendEntity(names, entity);
    ++out_.entities;
  }

  for (auto& [name, values] :
       {std::pair{"area", &areas}, std::pair{"floor", &floors}, std::pair{"name", &names}}) {
    PrettyJson list = PrettyJson::Object();
    list.Add("values", std::move(*values));
    lists_.insert_or_assign(name, std::move(list));
  }
}

void Importer::NoEntities() {
  Skip("entity files (tests/LANG/_fixtures.yaml is missing: area, floor and name are empty)");
  for (const char* name : {"area", "floor", "name"}) {
    PrettyJson list = PrettyJson::Object();
    list.Add("values", PrettyJson::Array());
    lists_.insert_or_assign(name, std::move(list));
  }
}

std::string Importer::Write() {
  out_.lists = lists_.size();
  PrettyJson root = PrettyJson::Object();
  root.Add("version", PrettyJson::Number("1"));
  PrettyJson& options = root.Add("options", PrettyJson::Object());
  options.Add("caseInsensitive", PrettyJson::Bool(true));
  if (ignoreWhitespace_) options.Add("ignoreWhitespace", PrettyJson::Bool(true));
  if (!skipWords_.empty()) {
    PrettyJson& words = root.Add("skipWords", PrettyJson::Array());
    for (const std::string& word : skipWords_) words.Append(PrettyJson::String(word));
  }
  PrettyJson& lists = root.Add("lists", PrettyJson::Object());
  for (const auto& [name, list] : lists_) lists.Add(name, list);
  PrettyJson& rules = root.Add("expansionRules", PrettyJson::Object());
  for (const auto& [name, body] : rules_) rules.Add(name, PrettyJson::String(body));
  PrettyJson& intents = root.Add("intentMap", PrettyJson::Object());
  for (const auto& [name, groups] : intents_) {
    if (groups.empty()) continue;
    ++out_.intents;
    PrettyJson& templates =
        intents.Add(name, PrettyJson::Object()).Add("templates", PrettyJson::Array());
    for (const PrettyJson& group : groups) templates.Append(group);
  }
  return root.Write();
}

}  // namespace

HassilImport ImportHassil(const HassilImportOptions& options) {
  const fs::path root(options.root);
  const fs::path sentences = root / "sentences" / options.language;
  std::error_code error;
  if (!fs::is_directory(sentences, error)) {
    throw ToolError(Shown(sentences) + ": no such folder (DIR must hold sentences/" +
                    options.language + "/)");
  }
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(sentences, error)) {
    // Subfolders hold intents in another layout, with their own entities.
    if (!entry.is_regular_file(error)) continue;
    const fs::path& path = entry.path();
    if (path.extension() == ".yaml" || path.extension() == ".yml") files.push_back(path);
  }
  if (error) throw ToolError(Shown(sentences) + ": " + error.message());
  // _common.yaml first (the lists, rules and skip words of all), then by name.
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
    const bool aCommon = a.stem() == "_common";
    const bool bCommon = b.stem() == "_common";
    if (aCommon != bCommon) return aCommon;
    return a.filename().string() < b.filename().string();
  });
  if (files.empty()) throw ToolError(Shown(sentences) + ": no .yaml file in the folder");

  HassilImport out;
  Importer importer(out);
  for (const fs::path& file : files) importer.ReadSentenceFile(file, options.language);
  const fs::path entities = options.entities.empty()
                                ? root / "tests" / options.language / "_fixtures.yaml"
                                : fs::path(options.entities);
  if (options.entities.empty() && !fs::exists(entities, error)) {
    // No fixtures: the lists the entities fill are there, empty, so that
    // the templates naming them still build.
    importer.NoEntities();
  } else {
    importer.ReadEntities(entities);
  }
  out.config = importer.Write();
  return out;
}

}  // namespace lumen::cli
