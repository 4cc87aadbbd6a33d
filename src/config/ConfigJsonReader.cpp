#include "config/ConfigJsonReader.h"

#include <rapidjson/document.h>

#include <stdexcept>
#include <utility>

#include "common/Log.h"
#include "common/Utf8.h"
#include "config/ConfigFormat.h"
#include "config/TemplateConfigReader.h"

namespace lumen {

namespace {

using rapidjson::Value;

// JSON strings are taken up to their first zero character: GetString() is
// zero-terminated, so constructing from the pointer alone makes the cut.
std::string Narrow(const Value& v) { return std::string(v.GetString()); }
WString Wide(const Value& v) { return Utf8ToWide(v.GetString()); }

// A name the engine turns into wide text (a vocabulary name becomes the
// "<name>" of a tagged query) or hands to the host (an intent key, a tag as
// slot key): it must pass the conversion that judges the wide texts, or
// every query that reaches it would fail instead of the whole text being
// refused at once. Throws std::range_error as Utf8ToWide does.
std::string Name(const Value& v) {
  std::string name = Narrow(v);
  (void)Utf8ToWide(name);
  return name;
}

// The first member of that name counts (FindMember returns the first).
const Value* Member(const Value& object, const char* name) {
  auto it = object.FindMember(name);
  return it == object.MemberEnd() ? nullptr : &it->value;
}

const Value* StringMember(const Value& object, const char* name) {
  const Value* v = Member(object, name);
  return v != nullptr && v->IsString() ? v : nullptr;
}

const Value* ArrayMember(const Value& object, const char* name) {
  const Value* v = Member(object, name);
  return v != nullptr && v->IsArray() ? v : nullptr;
}

const Value* ObjectMember(const Value& object, const char* name) {
  const Value* v = Member(object, name);
  return v != nullptr && v->IsObject() ? v : nullptr;
}

std::vector<WString> WideStrings(const Value& array) {
  std::vector<WString> out;
  for (const Value& e : array.GetArray()) {
    if (e.IsString()) out.push_back(Wide(e));
  }
  return out;
}

void ReadVersion(const Value& root, NluConfig& config) {
  // IsInt64 holds only for numbers written as integers within range: 3.0,
  // 1e3 and 2^63 are held as doubles or unsigned and leave the version 0.
  const Value* v = Member(root, "version");
  if (v != nullptr && v->IsInt64()) config.version = v->GetInt64();
}

// "options": {"caseInsensitive": true, ...}: the boolean options of the
// format's table. A member that is not a boolean, and a name that is none
// of these, leave the option off (the linter says so).
void ReadOptions(const Value& root, NluConfig& config) {
  const Value* options = ObjectMember(root, "options");
  if (options == nullptr) return;
  for (const format::MemberFormat& option : format::kOptionMembers) {
    if (option.flag == nullptr) continue;
    const Value* v = Member(*options, option.name.data());
    config.options.*option.flag = v != nullptr && v->IsBool() && v->GetBool();
  }
}

void ReadVariables(const Value& root, NluConfig& config) {
  const Value* entries = ArrayMember(root, "variableEntrys");
  if (entries == nullptr) return;
  for (const Value& e : entries->GetArray()) {
    if (!e.IsObject()) continue;
    const Value* key = StringMember(e, "key");
    const Value* value = StringMember(e, "value");
    if (key == nullptr || value == nullptr) continue;
    config.variableEntrys.push_back(VariableEntry{Narrow(*key), Wide(*value)});
  }
}

// Walks every member in document order; a later member of the same name
// replaces the entry an earlier one made.
void ReadRegexVocabs(const Value& root, NluConfig& config) {
  const Value* map = ObjectMember(root, "regexVocabMap");
  if (map == nullptr) return;
  for (const auto& m : map->GetObject()) {
    if (!m.value.IsArray()) continue;
    config.regexVocabMap[Name(m.name)] = WideStrings(m.value);
  }
}

void ReadVocabs(const Value& root, NluConfig& config) {
  const Value* map = ObjectMember(root, "vocabMap");
  if (map == nullptr) return;
  for (const auto& m : map->GetObject()) {
    if (!m.value.IsArray()) continue;
    std::set<WString> words;
    for (const Value& e : m.value.GetArray()) {
      if (e.IsString()) words.insert(Wide(e));
    }
    config.vocabMap[Name(m.name)] = std::move(words);
  }
}

IntentConfig ReadIntent(const Value& object) {
  IntentConfig intent;
  if (const Value* name = StringMember(object, "name")) intent.name = Narrow(*name);
  if (const Value* list = ArrayMember(object, "blackList")) intent.blackList = WideStrings(*list);
  if (const Value* list = ArrayMember(object, "regexRules")) intent.regexRules = WideStrings(*list);
  if (const Value* slots = ArrayMember(object, "slots")) {
    for (const Value& s : slots->GetArray()) {
      if (!s.IsObject()) continue;
      SlotConfig slot;
      if (const Value* name = StringMember(s, "name")) slot.name = Narrow(*name);
      if (const Value* tag = StringMember(s, "tag")) slot.tag = Name(*tag);
      intent.slots.push_back(std::move(slot));
    }
  }
  ReadIntentTemplates(object, intent);
  return intent;
}

void ReadIntents(const Value& root, NluConfig& config) {
  const Value* map = ObjectMember(root, "intentMap");
  if (map == nullptr) return;
  for (const auto& m : map->GetObject()) {
    if (!m.value.IsObject()) continue;
    config.intentMap[Name(m.name)] = ReadIntent(m.value);
  }
}

// "values": {"area": {"lounge": "living room"}}. A vocabulary whose entry is
// not an object, and a word whose value is not a string, are passed over; a
// later member of the same name replaces the entry (or the word's value) an
// earlier one made.
void ReadValues(const Value& root, NluConfig& config) {
  const Value* map = ObjectMember(root, "values");
  if (map == nullptr) return;
  for (const auto& m : map->GetObject()) {
    if (!m.value.IsObject()) continue;
    std::map<WString, std::string> words;
    for (const auto& w : m.value.GetObject()) {
      if (w.value.IsString()) words[Wide(w.name)] = Name(w.value);
    }
    config.values[Name(m.name)] = std::move(words);
  }
}

// "valueKinds": {"amount": "number"}: a kind of the format's table;
// anything else is passed over. "builtins" has the same form.
void ReadKindMap(const Value& root, const char* member, ValueKindMap& out) {
  const Value* map = ObjectMember(root, member);
  if (map == nullptr) return;
  for (const auto& m : map->GetObject()) {
    if (!m.value.IsString()) continue;
    const format::Choice* kind = format::FindChoice(format::kValueKinds, Narrow(m.value));
    if (kind != nullptr) out[Name(m.name)] = static_cast<ValueKind>(kind->value);
  }
}

// The configuration in text, or null; prints nothing.
NluConfigPtr ReadConfig(const std::string& text) {
  auto config = std::make_shared<NluConfig>();
  // The document's pool allocator frees everything at once, so destroying a
  // deeply nested tree does not recurse either.
  rapidjson::Document document;
  document.Parse<rapidjson::kParseIterativeFlag>(text.c_str());
  if (document.HasParseError() || !document.IsObject()) return nullptr;
  try {
    ReadVersion(document, *config);
    ReadOptions(document, *config);
    ReadVariables(document, *config);
    ReadRegexVocabs(document, *config);
    ReadVocabs(document, *config);
    ReadIntents(document, *config);
    ReadValues(document, *config);
    ReadKindMap(document, "valueKinds", config->valueKinds);
    ReadKindMap(document, "builtins", config->builtins);
    ReadTemplateRoot(document, *config);
  } catch (const std::range_error&) {
    return nullptr;  // a wide text or a name that is not UTF-8
  }
  return config;
}

}  // namespace

NluConfigPtr ParseConfigJson(const std::string& text) {
  NluConfigPtr config = ReadConfig(text);
  if (!config) LogPrintf("json is error.");
  return config;
}

bool ReadsAsConfig(const std::string& text) { return ReadConfig(text) != nullptr; }

std::optional<TemplateContext> ParseContextJson(const std::string& text) {
  rapidjson::Document document;
  document.Parse<rapidjson::kParseIterativeFlag>(text.c_str());
  if (document.HasParseError() || !document.IsObject()) return std::nullopt;
  TemplateContext context;
  try {
    for (const auto& m : document.GetObject()) {
      if (!m.value.IsString()) return std::nullopt;
      const std::string name = Name(m.name);
      context[name] = Name(m.value);
    }
  } catch (const std::range_error&) {
    return std::nullopt;
  }
  return context;
}

std::optional<TemplateListMap> ParseListsJson(const std::string& text) {
  rapidjson::Document document;
  document.Parse<rapidjson::kParseIterativeFlag>(text.c_str());
  if (document.HasParseError() || !document.IsObject()) return std::nullopt;
  try {
    return ReadTemplateLists(document);
  } catch (const std::range_error&) {
    return std::nullopt;
  }
}

void ReplaceTemplateLists(NluConfig& config, const TemplateListMap& lists) {
  for (const auto& [name, list] : lists) {
    config.lists[name] = list;
    for (auto& [key, intent] : config.intentMap) {
      for (TemplateGroupConfig& group : intent.templates) group.lists.erase(name);
    }
  }
}

}  // namespace lumen
