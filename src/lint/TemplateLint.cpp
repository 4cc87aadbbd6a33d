/*
 * Checks sentence templates with their lists and expansion rules, and appends what it finds to the
 * caller's vector. Run reads the text into an NluConfig for the contents and takes intent names
 * and offsets from the JSON tree. It collects the names that groups define, checks the root lists
 * and rules, then each intent's groups, and reports unused names last, because Checked fills the
 * used-name sets on the way. Checked parses a template and resolves its names; sentences and rules
 * then go on to CycleFrom, and sentences also to SideBySide.
 */
#include "lint/TemplateLint.h"

#include <functional>
#include <map>
#include <set>
#include <stdexcept>

#include "common/Utf8.h"
#include "config/NluConfig.h"
#include "config/TemplateConfigReader.h"
#include "templates/TemplateSyntax.h"
#include "values/NumberReader.h"

namespace lumen::lint {

namespace {

using format::ConfigNode;
using templates::SyntaxNode;

// text as a JSON string's insides are most often written: '"', '\\' and
// the controls escaped, everything else as it is.
std::string JsonEscaped(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char c : text) {
    // Where char is signed, bytes of a UTF-8 sequence are negative and would pass the test for
    // controls without this conversion.
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (u < 0x20) {
          out += "\\u00";
          out += kHex[u >> 4];
          out += kHex[u & 15];
        } else {
          out += c;
        }
    }
  }
  return out;
}

// Serves one Run over one text. The members below Run depend on config_ and on the name sets that
// Run fills, so they are not usable on their own.
class TemplateLinter {
 public:
  TemplateLinter(const std::string& text, std::vector<Finding>& out) : text_(text), out_(out) {}

  void Run(const ConfigNode& root) {
    NluConfig config;
    const ConfigNode* intents = root.Find("intentMap");
    if (intents != nullptr) {
      // Gives each intent of the tree an entry before the config is handed to ReadTemplateMembers;
      // a repeated name yields one entry.
      for (const ConfigNode::Member& m : intents->members) config.intentMap[m.name];
    }
    try {
      ReadTemplateMembers(text_, config);
    } catch (const std::range_error&) {
      // Nothing has been added yet, so the caller's vector is left as it was.
      return;  // the text's other findings say it is not UTF-8
    }
    // The config is local to Run, so this pointer and everything FindList and FindRule return are
    // valid only until Run ends.
    config_ = &config;
    // A root rule or list value may name what only groups define: it is
    // read in the scope of each group that uses it.
    for (const auto& [key, intent] : config.intentMap) {
      // Has to finish before the root lists and rules are checked, since Checked consults both
      // sets when it is given no group.
      for (const TemplateGroupConfig& group : intent.templates) {
        for (const auto& [name, list] : group.lists) groupLists_.insert(name);
        for (const auto& [name, body] : group.expansionRules) groupRules_.insert(name);
      }
    }
    rootLists_ = root.Find("lists");
    rootRules_ = root.Find("expansionRules");
    // A null group means root scope. The offset is where Place starts searching, and also where a
    // finding goes when no better place is known.
    Lists(config.lists, rootLists_ != nullptr ? rootLists_->offset : 0, nullptr);
    for (const auto& [name, body] : config.expansionRules) {
      const ConfigNode* node = rootRules_ != nullptr ? rootRules_->Find(name) : nullptr;
      Rule(name, body, node != nullptr ? node->offset : 0, nullptr);
    }
    for (const auto& [key, intent] : config.intentMap) {
      const ConfigNode* node = intents != nullptr ? intents->Find(key) : nullptr;
      const ConfigNode* groups = node != nullptr ? node->Find("templates") : nullptr;
      // All groups of an intent share the start of its "templates" value as their search start;
      // the messages tell them apart by index, counted from 0.
      const size_t at = groups != nullptr ? groups->offset : 0;
      for (size_t g = 0; g < intent.templates.size(); ++g) {
        const TemplateGroupConfig& group = intent.templates[g];
        const std::string where = "group " + std::to_string(g) + " of intent \"" + key + "\"";
        Lists(group.lists, at, &group);
        for (const auto& [name, body] : group.expansionRules) Rule(name, body, at, &group);
        for (size_t s = 0; s < group.sentences.size(); ++s) {
          Sentence(group.sentences[s], "sentence " + std::to_string(s) + " of " + where, at, group);
        }
      }
    }
    // Must come last: a name counts as unused only once every template has been through Checked.
    Unused(config);
  }

 private:
  void Add(Finding::Severity severity, size_t offset, std::string message) {
    // Line and column keep their defaults of 1 here; only the byte offset is set.
    out_.push_back(Finding{severity, offset, "template", std::move(message)});
  }

  // Where character `at` (in code points) of template (written in a JSON
  // string somewhere after from) stands in the text; the string's own
  // place when the text spells it otherwise, from when it cannot be found.
  size_t Place(const WString& templ, size_t at, size_t from) const {
    // The surrounding quotes make the search match a complete JSON string rather than a part of a
    // longer one.
    const std::string spelled = "\"" + JsonEscaped(WideToUtf8(templ)) + "\"";
    const size_t found = text_.find(spelled, from);
    if (found == std::string::npos) return from;
    // Escapes the part before the character again to turn a character count into bytes. In the
    // template say "hi" {x}, the brace is character 9; the two escaped quotes make the prefix 11
    // bytes, and the added 1 skips the opening quote.
    return found + 1 + JsonEscaped(WideToUtf8(WStringView(templ).substr(0, at))).size();
  }

  // A group's own list hides a root list of the same name. The result is null when neither scope
  // has it, which callers treat as unknown.
  const TemplateListConfig* FindList(const std::string& name,
                                     const TemplateGroupConfig* group) const {
    if (group != nullptr) {
      if (auto it = group->lists.find(name); it != group->lists.end()) return &it->second;
    }
    auto it = config_->lists.find(name);
    return it == config_->lists.end() ? nullptr : &it->second;
  }

  // Same order of scopes as FindList, so a rule body reached from a group is looked up as that
  // group sees it.
  const WString* FindRule(const std::string& name, const TemplateGroupConfig* group) const {
    if (group != nullptr) {
      if (auto it = group->expansionRules.find(name); it != group->expansionRules.end()) {
        return &it->second;
      }
    }
    auto it = config_->expansionRules.find(name);
    return it == config_->expansionRules.end() ? nullptr : &it->second;
  }

  // Parses templ and checks what it names; the tree, or nothing after an
  // error (said).
  std::optional<SyntaxNode> Checked(const WString& templ, const std::string& what, size_t from,
                                    const TemplateGroupConfig* group, bool inValue) {
    templates::ParsedTemplate parsed = templates::ParseTemplate(templ);
    if (parsed.error) {
      Add(Finding::Severity::kError, Place(templ, parsed.error->offset, from),
          what + ": " + parsed.error->message + ": the engine leaves it out");
      return std::nullopt;
    }
    // Set to false instead of returning, so that one pass reports every bad reference in the
    // template.
    bool ok = true;
    templates::ForEachReference(parsed.root, [&](const SyntaxNode& ref) {
      if (ref.kind == SyntaxNode::Kind::kRule) {
        // Recorded before the lookup, so even a reference that turns out to be unknown counts as a
        // use.
        usedRules_.insert(ref.name);
        if (FindRule(ref.name, group) == nullptr &&
            (group != nullptr || groupRules_.count(ref.name) == 0)) {
          Add(Finding::Severity::kError, Place(templ, ref.offset, from),
              what + " names the unknown expansion rule <" + ref.name +
                  ">: the engine leaves it out");
          ok = false;
        }
        return;
      }
      usedLists_.insert(ref.name);
      if (inValue) {
        Add(Finding::Severity::kError, Place(templ, ref.offset, from),
            what + " names a list ({" + ref.name +
                "}) inside a list value: the engine leaves "
                "the list out");
        ok = false;
      } else if (FindList(ref.name, group) == nullptr &&
                 (group != nullptr || groupLists_.count(ref.name) == 0)) {
        // Leaves ok true, unlike the two errors above: the list may still arrive at run time, so
        // the caller gets the tree and goes on checking.
        Add(Finding::Severity::kWarning, Place(templ, ref.offset, from),
            what + " names the unknown list {" + ref.name +
                "}: the engine leaves it out unless a run-time list of that name is given");
      }
    });
    if (!ok) return std::nullopt;
    return std::move(parsed.root);
  }

  void Sentence(const WString& templ, const std::string& what, size_t from,
                const TemplateGroupConfig& group) {
    std::optional<SyntaxNode> root = Checked(templ, what, from, &group, false);
    if (!root) return;
    if (const std::optional<std::string> cycle = CycleFrom(*root, &group)) {
      // The cycle may lie in rule bodies far from this text, so the finding points at the start of
      // the sentence.
      Add(Finding::Severity::kError, Place(templ, 0, from),
          what + " uses the expansion rule <" + *cycle +
              ">, which refers to itself: the engine leaves the sentence out");
    }
    // Runs even after a cycle was reported; it looks only at the sentence's own tree and does not
    // follow rules.
    SideBySide(*root, templ, what, from, &group);
  }

  // Two wildcards with nothing but a space between them.
  void SideBySide(const SyntaxNode& node, const WString& templ, const std::string& what,
                  size_t from, const TemplateGroupConfig* group) {
    if (node.kind == SyntaxNode::Kind::kSequence) {
      // The latest child that is not a space. Any other node between two wildcards replaces it and
      // so separates them; three wildcards in a row give two findings.
      const SyntaxNode* last = nullptr;
      for (const SyntaxNode& c : node.children) {
        if (c.kind == SyntaxNode::Kind::kSpace) continue;
        if (IsWildcard(c, group) && last != nullptr && IsWildcard(*last, group)) {
          Add(Finding::Severity::kWarning, Place(templ, c.offset, from),
              what + ": the wildcards {" + last->name + "} and {" + c.name +
                  "} stand side by side, so where one ends is a guess (the fewest characters "
                  "in all wildcards, the first split of those)");
        }
        last = &c;
      }
    }
    // Each nested node is examined by itself: wildcards are compared only when they are direct
    // children of the same sequence.
    for (const SyntaxNode& c : node.children) SideBySide(c, templ, what, from, group);
  }

  bool IsWildcard(const SyntaxNode& node, const TemplateGroupConfig* group) const {
    if (node.kind != SyntaxNode::Kind::kList) return false;
    const TemplateListConfig* list = FindList(node.name, group);
    // An unknown list is not taken for a wildcard, since its kind cannot be known here.
    return list != nullptr && list->kind == TemplateListConfig::Kind::kWildcard;
  }

  // The first rule node reaches that reaches itself.
  std::optional<std::string> CycleFrom(const SyntaxNode& node, const TemplateGroupConfig* group) {
    std::optional<std::string> found;
    // Holds the rules on the current path, not all rules seen, so using one rule twice side by
    // side is no cycle.
    std::set<std::string> path;
    std::function<void(const SyntaxNode&, size_t)> walk = [&](const SyntaxNode& n, size_t depth) {
      templates::ForEachReference(n, [&](const SyntaxNode& ref) {
        // Once a cycle is found the remaining references are still visited, but do nothing.
        if (found || ref.kind != SyntaxNode::Kind::kRule) return;
        if (path.count(ref.name) != 0) {
          found = ref.name;
          return;
        }
        const WString* body = FindRule(ref.name, group);
        // The depth limit bounds the recursion, and so the stack, for long chains of distinct
        // rules.
        if (body == nullptr || depth > 64) return;
        templates::ParsedTemplate parsed = templates::ParseTemplate(*body);
        if (parsed.error) return;
        // Added before the descent and removed after it. With a using b and b using a, the walk
        // from a holds {a, b} when it meets a again, and a is the answer.
        path.insert(ref.name);
        walk(parsed.root, depth + 1);
        path.erase(ref.name);
      });
    };
    walk(node, 0);
    return found;
  }

  void Rule(const std::string& name, const WString& body, size_t from,
            const TemplateGroupConfig* group) {
    const std::string what = "expansion rule <" + name + ">";
    std::optional<SyntaxNode> root = Checked(body, what, from, group, false);
    if (!root) return;
    std::optional<std::string> cycle;
    {
      // The rule itself is the first step of its path.
      SyntaxNode self;
      // A hand-made reference puts the rule's own name on the path before its body is read, so a
      // body that leads back to it is recognised.
      self.kind = SyntaxNode::Kind::kRule;
      self.name = name;
      cycle = CycleFrom(self, group);
    }
    // A rule can also lead to a cycle it is not part of; that one is left to the check of the rule
    // named in it.
    if (cycle && *cycle == name) {
      Add(Finding::Severity::kError, from,
          what + " refers to itself: every sentence that uses it is left out");
    }
  }

  void Lists(const TemplateListMap& lists, size_t at, const TemplateGroupConfig* group) {
    for (const auto& [name, list] : lists) {
      const std::string what = "list {" + name + "}";
      // A range has bounds instead of value templates, so it gets the arithmetic check.
      if (list.kind == TemplateListConfig::Kind::kRange) {
        Range(list.range, what, at);
        continue;
      }
      for (size_t i = 0; i < list.values.size(); ++i) {
        (void)Checked(list.values[i].in, "value " + std::to_string(i) + " of " + what, at, group,
                      true);
      }
    }
  }

  void Range(const RangeConfig& r, const std::string& what, size_t at) {
    const auto number = [](const std::string& t) { return ReadNumber(Utf8ToWide(t)); };
    const std::optional<Decimal> from = number(r.from), to = number(r.to), step = number(r.step);
    // Says nothing unless all three read as numbers, since the comparisons below need each of
    // them.
    if (!from || !to || !step) return;
    const double f = std::stod(from->ToString()), t = std::stod(to->ToString()),
                 s = std::stod(step->ToString());
    // Comes before the division below, which needs a positive step.
    if (s <= 0) {
      Add(Finding::Severity::kError, at,
          what + ": the range's step " + r.step + " is not positive: the engine leaves it out");
      return;
    }
    if (t < f) {
      Add(Finding::Severity::kWarning, at,
          what + ": the range's \"to\" " + r.to + " is below its \"from\" " + r.from +
              ": it matches no number");
      return;
    }
    const double q = (t - f) / s;
    // The number of steps has to be whole, within 1e-9 for rounding. From 0 to 10 by 4 gives 2.5,
    // so 10 is reported as never matched; from 0 to 0.3 by 0.1 gives just under 3, which the
    // tolerance lifts to 3, and nothing is reported.
    if (q - static_cast<double>(static_cast<long long>(q + 1e-9)) > 1e-9) {
      Add(Finding::Severity::kWarning, at,
          what + ": the range's step " + r.step + " does not divide " + r.to + " - " + r.from +
              ": " + r.to + " itself is never matched");
    }
  }

  // Looks at root definitions only. The used names carry no scope, so a use inside a group counts
  // even where the group defines the same name itself.
  void Unused(const NluConfig& config) {
    for (const auto& [name, list] : config.lists) {
      if (usedLists_.count(name) == 0) {
        // Points at the start of the whole "lists" value, whereas an unused rule below is placed
        // at its own body.
        Add(Finding::Severity::kInfo, rootLists_ != nullptr ? rootLists_->offset : 0,
            "list {" + name + "} is named by no template");
      }
    }
    for (const auto& [name, body] : config.expansionRules) {
      if (usedRules_.count(name) == 0) {
        const ConfigNode* node = rootRules_ != nullptr ? rootRules_->Find(name) : nullptr;
        Add(Finding::Severity::kInfo, node != nullptr ? node->offset : 0,
            "expansion rule <" + name + "> is used by no template");
      }
    }
  }

  // Both are references to the caller's objects, which must outlive the linter.
  const std::string& text_;
  std::vector<Finding>& out_;
  const NluConfig* config_ = nullptr;
  const ConfigNode* rootLists_ = nullptr;
  const ConfigNode* rootRules_ = nullptr;
  // Names met in templates that parsed, whether or not they resolved; written by Checked and read
  // by Unused.
  std::set<std::string> usedLists_, usedRules_;
  // Names defined by any group of any intent, consulted only for templates in root scope.
  std::set<std::string> groupLists_, groupRules_;
};

}  // namespace

// The root must be the tree read from this same text, because its offsets are used as positions in
// it. Findings are appended, so earlier ones in the vector stay.
void LintTemplates(const std::string& text, const format::ConfigNode& root,
                   std::vector<Finding>& out) {
  TemplateLinter(text, out).Run(root);
}

}  // namespace lumen::lint
