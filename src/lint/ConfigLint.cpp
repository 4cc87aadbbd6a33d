#include "lint/ConfigLint.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <span>

#include "common/UnicodeProperties.h"
#include "common/Utf8.h"
#include "config/ConfigFormat.h"
#include "config/ConfigTree.h"
#include "lint/LintHints.h"
#include "lint/TemplateLint.h"
#include "regex/CaseFolding.h"
#include "regex/CompiledRegex.h"
#include "regex/RuleSummary.h"
#include "support/TextPosition.h"
#include "tagger/VariableExpansion.h"
#include "tagger/VocabularyIndex.h"
#include "values/ValueReaders.h"

namespace lumen::lint {

namespace {

// The steps the check of close words may take over all the words.
constexpr uint64_t kCloseWordsBudget = 200'000'000;

using JsonNode = format::ConfigNode;
using Kind = JsonNode::Kind;
using format::KindName;

// Built by appending: GCC 12 at -O3 reports a false -Wrestrict for a
// literal + temporary string concatenation here.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  out += ValidUtf8(text);
  out += '"';
  return out;
}

std::string Index(const std::string& where, size_t i) {
  return where + "[" + std::to_string(i) + "]";
}

// Why an expansion was refused, as the end of a finding: " is empty",
// " does not expand (it names ...)" or the cap.
std::string ExpansionProblem(const Expansion& e, const std::string& empty,
                             const std::string& unknown) {
  switch (e.failure) {
    case Expansion::Failure::kUnknownVariable: return " does not expand (it names " + unknown + ")";
    case Expansion::Failure::kOverCap:
      return " does not expand (the variables and patterns of the configuration would expand "
             "to more than " +
             std::to_string(kMaxExpandedText) + " characters)";
    case Expansion::Failure::kNone: break;
  }
  return empty;
}

// The names of an object's members in the format's table.
std::set<std::string> Names(std::span<const format::MemberFormat> members) {
  std::set<std::string> names;
  for (const format::MemberFormat& m : members) names.emplace(m.name);
  return names;
}

// "a", "b" and "c".
std::string ListOfNames(std::span<const format::Choice> choices) {
  std::string out;
  for (size_t i = 0; i < choices.size(); ++i) {
    if (i != 0) out += i + 1 == choices.size() ? " and " : ", ";
    out += '"' + std::string(choices[i].name) + '"';
  }
  return out;
}

// The way to a rule that matches the query without tags, for the findings
// of rules and intents that never match.
constexpr const char* kWithoutTagsHint =
    "; with \"options\": {\"matchWithoutTags\": true} the combination without tags is tried "
    "too, and a rule that matches the whole query answers it";

// The node a finding about a member's name points at.
JsonNode NameAt(size_t offset) { return JsonNode{Kind::kNull, offset, {}, {}, {}}; }

class Linter {
 public:
  explicit Linter(std::vector<Finding>& out) : out_(out) {}

  // The reader's findings about the format: members it does not know or
  // takes once, values of another type than the format's (the tables of
  // config/ConfigFormat.h).
  void Issues(const std::vector<format::FormatIssue>& issues) {
    size_t lastIncomplete = SIZE_MAX;  // a variable entry is said incomplete once
    for (const format::FormatIssue& issue : issues) {
      const std::vector<format::PathStep>& path = issue.path;
      switch (issue.kind) {
        case format::FormatIssue::Kind::kUnknownMember: {
          // The members of a variable entry are not checked.
          if (IsVariable(path)) break;
          const std::string meant = ClosestName(issue.name, Names(issue.within->members));
          // A zero character is written as its JSON escape: the name is
          // known up to it but not whole.
          std::string name;
          for (const char c : issue.name)
            name += c == '\0' ? std::string("\\u0000") : std::string(1, c);
          Warn(NameAt(issue.offset), "member",
               "unknown member " + Quoted(name) + " in " + Where(path) + ": the reader ignores it" +
                   (meant.empty() ? "" : "; did you mean " + Quoted(meant) + "?"));
          break;
        }
        case format::FormatIssue::Kind::kRepeatedMember:
          if (IsVariable(path)) break;
          Warn(NameAt(issue.offset), "member",
               "member " + Quoted(issue.name) + " of " + Where(path) +
                   " appears again: the reader uses the first one");
          // Every option's type is checked, the first or not.
          if (path.size() == 1 && Named(path[0], "options") &&
              issue.member->value.type == format::JsonType::kBoolean &&
              issue.actual != Kind::kBool) {
            Warn(NameAt(issue.valueOffset), "type",
                 "option " + Quoted(issue.name) + " is " + KindName(issue.actual) +
                     ", not a boolean: the option stays off");
          }
          break;
        case format::FormatIssue::Kind::kRepeatedEntry:
          Warn(NameAt(issue.offset), "member",
               EntryNoun(path) + " " + Quoted(issue.name) + " appears again: the last one counts");
          break;
        case format::FormatIssue::Kind::kWrongType: WrongType(issue); break;
        case format::FormatIssue::Kind::kUnknownChoice: {
          // The kinds of "valueKinds" and "builtins" are said with their
          // entries (KindOf).
          if (Named(path[0], "valueKinds") || Named(path[0], "builtins")) break;
          std::set<std::string> known;
          for (const format::Choice& c : issue.shape->choices) known.emplace(c.name);
          const std::string meant = ClosestName(issue.name, known);
          Warn(NameAt(issue.offset), "value",
               Where(path) + " is " + Quoted(issue.name) + ", none of " +
                   ListOfNames(issue.shape->choices) + ": passed over" +
                   (meant.empty() ? "" : "; did you mean " + Quoted(meant) + "?"));
          break;
        }
        case format::FormatIssue::Kind::kMissingMember:
          if (IsVariable(path)) {
            if (lastIncomplete == issue.offset) break;
            lastIncomplete = issue.offset;
            Warn(NameAt(issue.offset), "type",
                 Where(path) + " lacks a string \"key\" or \"value\": passed over");
          } else if (issue.member->name == "tag") {
            Warn(NameAt(issue.valueOffset), "type",
                 Where(path) + " has no string " + Quoted(std::string(issue.member->name)) +
                     ": it takes no tag");
          } else {
            // A template group's "sentences", a list value's "in".
            // "a string" without its article.
            const std::string type = KindName(KindOfType(issue.member->value.type));
            Warn(NameAt(issue.valueOffset), "type",
                 Where(path) + " has no " + type.substr(type.find(' ') + 1) + " " +
                     Quoted(std::string(issue.member->name)) + ": it matches nothing");
          }
          break;
      }
    }
  }

  void Root(const JsonNode& root) {
    // "$schema" names the file's JSON Schema for editors; the engine
    // passes it over.
    Options(root.Find("options"));
    Variables(root.Find("variableEntrys"));
    RegexVocabularies(root.Find("regexVocabMap"));
    Vocabularies(root.Find("vocabMap"));
    CloseWords();
    // Before the intents, whose slots take their tags.
    Builtins(root.Find("builtins"));
    Intents(root.Find("intentMap"));
    // After the vocabularies, which they name.
    Values(root.Find("values"));
    ValueKinds(root.Find("valueKinds"));
  }

 private:
  static bool Named(const format::PathStep& step, std::string_view name) {
    return step.member != nullptr && step.member->name == name;
  }

  // An element of "variableEntrys".
  static bool IsVariable(const std::vector<format::PathStep>& path) {
    return path.size() == 2 && Named(path[0], "variableEntrys");
  }

  // The value at path, as the findings name it: "the top level",
  // "intent \"k\"", "word 3 of vocabulary \"v\"", "\"slots\" of intent \"k\"".
  static std::string Where(std::span<const format::PathStep> path) {
    if (path.empty()) return "the top level";
    const format::PathStep& last = path.back();
    const std::span<const format::PathStep> up = path.first(path.size() - 1);
    if (up.empty()) return "\"" + std::string(last.member->name) + "\"";
    const format::PathStep& top = path.front();
    if (Named(top, "options")) return "option " + Quoted(std::string(last.member->name));
    if (Named(top, "variableEntrys")) return Index("variableEntrys", last.index);
    if (Named(top, "regexVocabMap")) {
      const std::string vocabulary = "regular-expression vocabulary " + Quoted(path[1].key);
      return path.size() == 2 ? vocabulary
                              : "pattern " + std::to_string(last.index) + " of " + vocabulary;
    }
    if (Named(top, "vocabMap")) {
      const std::string vocabulary = "vocabulary " + Quoted(path[1].key);
      return path.size() == 2 ? vocabulary
                              : "word " + std::to_string(last.index) + " of " + vocabulary;
    }
    if (Named(top, "values")) {
      const std::string entry = "\"values\" entry " + Quoted(path[1].key);
      return path.size() == 2 ? entry : "the value of word " + Quoted(last.key) + " of " + entry;
    }
    if (Named(top, "valueKinds")) return "\"valueKinds\" entry " + Quoted(last.key);
    if (Named(top, "intentMap") && path.size() == 2) return "intent " + Quoted(last.key);
    if (Named(top, "intentMap") && path.size() == 4 && Named(path[2], "slots")) {
      return "slot " + std::to_string(last.index) + " of " + Where(up.first(2));
    }
    // The template members as the template findings name them: "group 0 of
    // intent \"k\"", "sentence 1 of group 0 ...", "list {area}", "value 2 of
    // list {area} of group 0 ...".
    if (Named(top, "intentMap") && path.size() == 4 && Named(path[2], "templates")) {
      return "group " + std::to_string(last.index) + " of " + Where(up.first(2));
    }
    const auto isList = [](std::span<const format::PathStep> p) {
      return p.size() >= 2 && !p.back().isIndex && p.back().member == nullptr &&
             Named(p[p.size() - 2], "lists");
    };
    if (isList(path)) {
      const std::span<const format::PathStep> owner = path.first(path.size() - 2);
      return "list {" + last.key + "}" + (owner.empty() ? "" : " of " + Where(owner));
    }
    if (last.isIndex && Named(up.back(), "values") && isList(up.first(up.size() - 1))) {
      return "value " + std::to_string(last.index) + " of " + Where(up.first(up.size() - 1));
    }
    if (last.isIndex && Named(up.back(), "sentences") && up.size() >= 2) {
      return "sentence " + std::to_string(last.index) + " of " + Where(up.first(up.size() - 1));
    }
    if (last.isIndex) return Index(Where(up), last.index);
    if (last.member != nullptr) {
      return "\"" + std::string(last.member->name) + "\" of " + Where(up);
    }
    return Where(up) + " entry " + Quoted(last.key);
  }

  // What the entries of the map at path are called.
  static std::string EntryNoun(const std::vector<format::PathStep>& path) {
    if (path.size() == 1 && Named(path[0], "regexVocabMap")) return "regular-expression vocabulary";
    if (path.size() == 1 && Named(path[0], "vocabMap")) return "vocabulary";
    if (path.size() == 1 && Named(path[0], "intentMap")) return "intent";
    if (path.size() == 2 && Named(path[0], "values")) return "in " + Where(path) + ", word";
    return Where(path) + " entry";
  }

  // What passing over the value at path costs.
  static std::string Effect(const std::vector<format::PathStep>& path) {
    const format::PathStep& last = path.back();
    if (path.size() == 1) {
      static constexpr std::pair<std::string_view, const char*> kLost[] = {
          {"options", "every matching option stays off"},
          {"variableEntrys", "no variable is read"},
          {"regexVocabMap", "no regular-expression vocabulary is read"},
          {"vocabMap", "no vocabulary is read"},
          {"intentMap", "no intent is read"},
          {"values", "no canonical value is read"},
          {"valueKinds", "no slot's text is read as a kind"},
          {"builtins", "no value reader tags the query"},
      };
      for (const auto& [name, lost] : kLost) {
        if (last.member->name == name) return lost;
      }
      return "passed over";
    }
    if (Named(path[0], "options")) return "the option stays off";
    if (Named(path[0], "values") && path.size() == 3) return "the word gets no canonical value";
    if (last.member == nullptr) return "passed over";
    const bool ofSlot = path.size() == 5;
    if (last.member->name == "name") {
      return ofSlot ? "the slot's name stays empty" : "the intent's name stays empty";
    }
    if (last.member->name == "slots") return "no slot is read";
    if (last.member->name == "blackList" || last.member->name == "regexRules") {
      return "none is read";
    }
    return "passed over";
  }

  static Kind KindOfType(format::JsonType type) {
    switch (type) {
      case format::JsonType::kString: return Kind::kString;
      case format::JsonType::kInteger: return Kind::kNumber;
      case format::JsonType::kNumber: return Kind::kNumber;
      case format::JsonType::kBoolean: return Kind::kBool;
      case format::JsonType::kArray: return Kind::kArray;
      case format::JsonType::kObject: return Kind::kObject;
    }
    return Kind::kNull;
  }

  void WrongType(const format::FormatIssue& issue) {
    const std::vector<format::PathStep>& path = issue.path;
    if (path.size() == 1 && Named(path[0], "$schema")) return;  // for editors only
    if (path.size() == 1 && Named(path[0], "version")) {
      Warn(NameAt(issue.offset), "type",
           std::string("\"version\" is ") +
               (issue.actual == Kind::kNumber ? "a number but not a 64-bit integer"
                                              : KindName(issue.actual)) +
               ": the engine's version is 0");
      return;
    }
    Warn(NameAt(issue.offset), "type",
         Where(path) + " is " + KindName(issue.actual) + ", not " + TypesOf(issue) + ": " +
             Effect(path));
  }

  // "a string", or for a value of several shapes "a string or an object".
  static std::string TypesOf(const format::FormatIssue& issue) {
    if (issue.shape == nullptr || issue.shape->anyOf.empty()) {
      return KindName(KindOfType(issue.expected));
    }
    const std::span<const format::ValueFormat> shapes = issue.shape->anyOf;
    std::string out;
    for (size_t i = 0; i < shapes.size(); ++i) {
      if (i != 0) out += i + 1 == shapes.size() ? " or " : ", ";
      out += KindName(KindOfType(shapes[i].type));
    }
    return out;
  }

  void Add(Finding::Severity severity, size_t offset, const char* kind, std::string message) {
    out_.push_back(Finding{severity, offset, kind, std::move(message)});
  }
  void Error(const JsonNode& at, const char* kind, std::string message) {
    Add(Finding::Severity::kError, at.offset, kind, std::move(message));
  }
  void Warn(const JsonNode& at, const char* kind, std::string message) {
    Add(Finding::Severity::kWarning, at.offset, kind, std::move(message));
  }
  void Inform(const JsonNode& at, const char* kind, std::string message) {
    Add(Finding::Severity::kInfo, at.offset, kind, std::move(message));
  }

  // The type findings come from the reader (Issues); the walk below takes
  // only what the reader places.
  static bool Is(const JsonNode& node, Kind kind) { return node.kind == kind; }

  // The wide form of a string the engine converts, or nothing after an
  // error: one such string makes the reader reject the whole text.
  std::optional<WString> Wide(const JsonNode& node, const std::string& what) {
    try {
      return Utf8ToWide(node.text);
    } catch (const std::exception&) {
      Error(node, "utf8", what + " is not UTF-8: the engine rejects the whole configuration");
      return std::nullopt;
    }
  }

  // A name the engine converts to wide text (a vocabulary name becomes the
  // "<name>" of a tagged query) or hands to the host (an intent key, a slot
  // tag as slot key): judged like the wide strings, so a name that is not
  // UTF-8 makes the reader reject the whole text too.
  void NameIsUtf8(size_t offset, const std::string& name, const std::string& what) {
    try {
      (void)Utf8ToWide(name);
    } catch (const std::exception&) {
      Add(Finding::Severity::kError, offset, "utf8",
          what + " is not UTF-8: the engine rejects the whole configuration");
    }
  }

  // The matching options that change what the rest finds.
  void Options(const JsonNode* options) {
    if (options == nullptr || !Is(*options, Kind::kObject)) {
      return;
    }
    const auto on = [&](const char* name) {
      const JsonNode* option = options->Find(name);
      return option != nullptr && option->kind == Kind::kBool && option->text == "true";
    };
    caseInsensitive_ = on("caseInsensitive");
    matchWithoutTags_ = on("matchWithoutTags");
    trimPunctuation_ = on("trimPunctuation");
    collapseWhitespace_ = on("collapseWhitespace");
    // "fuzzy" as the reader takes it: an object turns it on.
    const JsonNode* fuzzy = options->Find("fuzzy");
    if (fuzzy != nullptr && Is(*fuzzy, Kind::kObject)) {
      fuzzy_ = FuzzyMatching{.maxEdits = 1};
      const auto number = [&](const char* name, uint32_t& field) {
        const JsonNode* member = fuzzy->Find(name);
        const format::MemberFormat* format = format::FindMember(format::kFuzzyMembers, name);
        // Another number than an integer has no text: passed over.
        if (member == nullptr || member->kind != Kind::kNumber || member->text.empty() ||
            format == nullptr) {
          return;
        }
        const int64_t value = std::stoll(member->text);
        field =
            static_cast<uint32_t>(std::clamp(value, format->value.minimum, format->value.maximum));
        if (value != static_cast<int64_t>(field)) {
          Warn(*member, "type",
               "option \"fuzzy\": " + Quoted(name) + " is " + member->text + ", outside " +
                   std::to_string(format->value.minimum) + " to " +
                   std::to_string(format->value.maximum) + ": it counts as " +
                   std::to_string(field));
        }
      };
      number("maxEdits", fuzzy_.maxEdits);
      number("minWordLength", fuzzy_.minWordLength);
    }
  }

  // With the option fuzzy: the vocabulary words within its edits of each
  // other, as the tagger's own walk finds them (a word of the query near two
  // words tags as the nearer, or the first in code-point order, which may
  // not be the one meant). Said once, with a few examples.
  void CloseWords() {
    if (!fuzzy_.on() || wordVocabs_.empty()) return;
    VocabMap vocabs;
    std::vector<std::pair<const std::string*, const VocabWord*>> all;
    for (const auto& [name, words] : wordVocabs_) {
      for (const VocabWord& w : words) {
        vocabs[name].insert(w.wide);
        all.emplace_back(&name, &w);
      }
    }
    const VocabularyIndex index(
        vocabs, caseInsensitive_ ? regex::CaseMatching::kFolded : regex::CaseMatching::kExact,
        collapseWhitespace_);
    // Enough for the words of large vocabularies; past it the check stops.
    QueryBudget budget(kCloseWordsBudget, std::chrono::hours(1));
    std::vector<uint8_t> edges;
    std::vector<VocabularyIndex::FuzzyHit> hits;
    size_t pairs = 0;
    std::set<std::string> seen;
    const VocabWord* first = nullptr;
    std::string examples;
    size_t checked = 0;
    try {
      for (const auto& [name, word] : all) {
        WordEdges(word->wide, edges);
        hits.clear();
        index.FuzzyTag(word->wide, edges.data(), fuzzy_.maxEdits, fuzzy_.minWordLength, 1 << 16,
                       hits, budget);
        ++checked;
        const std::string self =
            *name + '\0' + WideToUtf8(caseInsensitive_ ? regex::FoldText(word->wide) : word->wide);
        for (const VocabularyIndex::FuzzyHit& h : hits) {
          if (h.start != 0 || h.length != word->wide.size()) continue;
          // Each pair once, though both words may find the other.
          const std::string other = index.names()[h.vocab] + '\0' + WideToUtf8(h.word);
          if (!seen.insert(self < other ? self + '\0' + other : other + '\0' + self).second) {
            continue;
          }
          ++pairs;
          if (first == nullptr) first = word;
          if (pairs <= 3) {
            examples += std::string(pairs == 1 ? "" : ", ") + Quoted(word->node->text) + " (" +
                        *name + ") and " + Quoted(WideToUtf8(h.word)) + " (" +
                        index.names()[h.vocab] + ")";
          }
        }
      }
    } catch (const std::exception&) {
      // Past the budget: what was found so far is said.
    }
    if (first == nullptr) return;
    if (pairs > 3) examples += ", ...";
    Inform(*first->node, "fuzzy",
           std::to_string(pairs) + " pair(s) of vocabulary words lie within " +
               std::to_string(fuzzy_.maxEdits) + " edit(s) of each other" +
               (checked < all.size() ? " (among the first " + std::to_string(checked) + " words)"
                                     : "") +
               ": " + examples +
               "; with the option fuzzy a word of a query near both tags as the nearer (the first "
               "in code-point order when equally near), which may not be the one meant");
  }

  void Variables(const JsonNode* entries) {
    if (entries == nullptr || !Is(*entries, Kind::kArray)) {
      return;
    }
    for (size_t i = 0; i < entries->elements.size(); ++i) {
      const JsonNode& e = *entries->elements[i];
      if (!Is(e, Kind::kObject)) continue;
      const JsonNode* key = e.Find("key");
      const JsonNode* value = e.Find("value");
      if (key == nullptr || key->kind != Kind::kString || value == nullptr ||
          value->kind != Kind::kString) {
        continue;
      }
      const std::optional<WString> wide =
          Wide(*value, "the value of variable " + Quoted(key->text));
      if (!wide) continue;
      Expansion expanded = ExpandVariables(*wide, variables_, expansionBudget_);
      if (expanded.text.empty()) {
        Error(*value, "variable",
              "variable " + Quoted(key->text) +
                  ExpansionProblem(expanded, " is empty", "a variable not defined before it") +
                  ": the tagger then compiles no regular-expression vocabulary pattern");
        continue;
      }
      if (!variables_.emplace(key->text, std::move(expanded.text)).second) {
        Warn(*key, "member",
             "variable " + Quoted(key->text) + " is defined again: the first definition counts");
      }
    }
  }

  void RegexVocabularies(const JsonNode* map) {
    if (map == nullptr || !Is(*map, Kind::kObject)) {
      return;
    }
    for (const JsonNode::Member& m : map->members) {
      const std::string what = "regular-expression vocabulary " + Quoted(m.name);
      if (!Is(*m.value, Kind::kArray)) continue;
      NameIsUtf8(m.nameOffset, m.name, "the name of " + what);
      tagNames_.insert(m.name);
      patternVocabs_.insert(m.name);
      for (size_t j = 0; j < m.value->elements.size(); ++j) {
        const JsonNode& p = *m.value->elements[j];
        if (!Is(p, Kind::kString)) {
          continue;
        }
        const std::optional<WString> wide = Wide(p, "a pattern of " + what);
        if (!wide) continue;
        const std::string where = what + ", pattern " + Quoted(p.text);
        const Expansion expanded = ExpandVariables(*wide, variables_, expansionBudget_);
        if (expanded.text.empty()) {
          Error(p, "pattern",
                where + ":" +
                    ExpansionProblem(expanded, " the pattern is empty", "an unknown variable") +
                    ", so the tagger compiles no pattern of any regular-expression vocabulary");
          continue;
        }
        try {
          (void)regex::CompiledRegex::CompileEcmaScript(expanded.text);
        } catch (const regex::RegexError& e) {
          Error(p, "pattern", where + ": " + e.what() + ": the tagger leaves it out");
        }
      }
    }
  }

  void Vocabularies(const JsonNode* map) {
    if (map == nullptr || !Is(*map, Kind::kObject)) {
      return;
    }
    for (const JsonNode::Member& m : map->members) {
      const std::string what = "vocabulary " + Quoted(m.name);
      if (!Is(*m.value, Kind::kArray)) continue;
      NameIsUtf8(m.nameOffset, m.name, "the name of " + what);
      tagNames_.insert(m.name);
      if (m.value->elements.empty()) Warn(*m.value, "word", what + " has no words");
      std::set<std::string> words;
      std::vector<VocabWord>& kept = wordVocabs_[m.name];  // the last vocabulary of a name counts
      kept.clear();
      std::map<std::string, const std::string*> byFoldedCase;
      for (size_t j = 0; j < m.value->elements.size(); ++j) {
        const JsonNode& w = *m.value->elements[j];
        if (!Is(w, Kind::kString)) {
          continue;
        }
        const std::optional<WString> wide = Wide(w, "a word of " + what);
        if (!wide) continue;
        if (w.text.empty()) Warn(w, "word", what + " holds an empty word: it never tags");
        OuterSpace(w, *wide, what);
        // The reader keeps a repeated word once.
        if (!words.insert(w.text).second) continue;
        kept.push_back(VocabWord{&w, *wide});
        const auto [first, fresh] = byFoldedCase.emplace(FoldAsciiCase(w.text), &w.text);
        if (!fresh) {
          Inform(w, "case",
                 "words " + Quoted(*first->second) + " and " + Quoted(w.text) + " of " + what +
                     " differ only in case: the tagger matches case-sensitively, so both are "
                     "needed only if both spellings occur in queries; keep the one that does "
                     "otherwise");
        }
      }
    }
  }

  // "values": for a vocabulary name, an object from word to canonical value.
  void Values(const JsonNode* map) {
    if (map == nullptr || !Is(*map, Kind::kObject)) {
      return;
    }
    for (const JsonNode::Member& m : map->members) {
      const std::string what = "\"values\" entry " + Quoted(m.name);
      if (!Is(*m.value, Kind::kObject)) continue;
      NameIsUtf8(m.nameOffset, m.name, "the name of " + what);
      NoVocabulary(m.nameOffset, m.name, what);
      // A later entry of the same name replaces the earlier one, as in the
      // reader.
      synonyms_[m.name] = ValueWords(*m.value, m.name, what);
    }
  }

  // The findings of the words of one "values" entry; returns the words the
  // reader keeps, folded as the resolver matches them.
  std::set<WString> ValueWords(const JsonNode& words, const std::string& name,
                               const std::string& what) {
    std::set<WString> kept;
    for (const JsonNode::Member& w : words.members) {
      const std::string word = "word " + Quoted(w.name) + " of " + what;
      if (!Is(*w.value, Kind::kString)) {
        continue;
      }
      // The reader converts the word and checks its value only when the
      // value is a string.
      const std::optional<WString> wide =
          Wide(JsonNode{Kind::kString, w.nameOffset, w.name, {}, {}}, word);
      NameIsUtf8(w.value->offset, w.value->text, "the value of " + word);
      if (!wide) continue;
      kept.insert(Fold(*wide));
      WordOfNoVocabulary(w.nameOffset, name, *wide, word);
    }
    return kept;
  }

  // A "values" word that no slot of the vocabulary's tag can hold: the
  // vocabulary's words are all it tags. Said only for a word vocabulary
  // that is no pattern vocabulary too, whose matches cannot be known.
  void WordOfNoVocabulary(size_t offset, const std::string& name, const WString& word,
                          const std::string& what) {
    const auto vocabulary = wordVocabs_.find(name);
    if (vocabulary == wordVocabs_.end() || patternVocabs_.count(name) != 0) return;
    const WString key = Fold(word);
    const std::string ascii = FoldAsciiCase(WideToUtf8(word));
    std::string hint;
    for (const VocabWord& v : vocabulary->second) {
      if (Fold(v.wide) == key) return;
      if (hint.empty() && FoldAsciiCase(v.node->text) == ascii) {
        hint = "; the vocabulary has " + Quoted(v.node->text) +
               ", and without the option caseInsensitive words match case-sensitively";
      }
    }
    Warn(NameAt(offset), "value",
         what + " is no word of vocabulary " + Quoted(name) +
             ": no slot of that tag holds this text, so its value is never given" + hint);
  }

  // A "values" or "valueKinds" entry whose name is no vocabulary: no slot
  // takes its tag.
  void NoVocabulary(size_t offset, const std::string& name, const std::string& what) {
    if (tagNames_.count(name) != 0) return;
    const std::string meant = ClosestName(name, tagNames_);
    Warn(NameAt(offset), "value",
         what +
             " names no vocabulary or regular-expression vocabulary: no slot takes that tag, so "
             "it gives no canonical value" +
             (meant.empty() ? "" : "; did you mean " + Quoted(meant) + "?"));
  }

  // "valueKinds": for a vocabulary name, the kind its slots' texts read as.
  void ValueKinds(const JsonNode* map) {
    if (map == nullptr || !Is(*map, Kind::kObject)) {
      return;
    }
    // The entry of each name the reader keeps: the last of a kind it knows.
    std::map<std::string, const JsonNode*> kept;
    for (const JsonNode::Member& m : map->members) {
      if (m.value->kind == Kind::kString &&
          format::FindChoice(format::kValueKinds, m.value->text) != nullptr) {
        kept[m.name] = m.value.get();
      }
    }
    for (const JsonNode::Member& m : map->members) {
      const std::string what = "\"valueKinds\" entry " + Quoted(m.name);
      const format::Choice* kind = KindOf(m, what);
      if (kind == nullptr) continue;
      NameIsUtf8(m.nameOffset, m.name, "the name of " + what);
      NoVocabulary(m.nameOffset, m.name, what);
      if (kept[m.name] != m.value.get()) continue;
      WordsOfKind(*m.value, m.name, *kind);
      const auto builtin = builtins_.find(m.name);
      if (builtin != builtins_.end() && builtin->second != kind) {
        Error(*m.value, "value",
              what + " names kind " + Quoted(std::string(kind->name)) + ", but \"builtins\" tags " +
                  Quoted(m.name) + " as " + Quoted(std::string(builtin->second->name)) +
                  ": a name in both needs one kind; its slots are read as " +
                  Quoted(std::string(builtin->second->name)));
      }
    }
  }

  // The kind of a "valueKinds" or "builtins" entry, or nothing after saying
  // why the reader passes it over.
  const format::Choice* KindOf(const JsonNode::Member& m, const std::string& what) {
    if (!Is(*m.value, Kind::kString)) return nullptr;
    const format::Choice* kind = format::FindChoice(format::kValueKinds, m.value->text);
    if (kind != nullptr) return kind;
    std::set<std::string> known;
    for (const format::Choice& k : format::kValueKinds) known.emplace(k.name);
    const std::string meant = ClosestName(m.value->text, known);
    Warn(*m.value, "value",
         what + " names kind " + Quoted(m.value->text) + ", which does not exist (the kinds are " +
             ListOfNames(format::kValueKinds) + "): passed over" +
             (meant.empty() ? "" : "; did you mean " + Quoted(meant) + "?"));
    return nullptr;
  }

  // "builtins": tag names whose tags the value readers find in the query.
  void Builtins(const JsonNode* map) {
    if (map == nullptr || !Is(*map, Kind::kObject)) return;
    for (const JsonNode::Member& m : map->members) {
      const std::string what = "\"builtins\" entry " + Quoted(m.name);
      const format::Choice* kind = KindOf(m, what);
      if (kind == nullptr) continue;
      NameIsUtf8(m.nameOffset, m.name, "the name of " + what);
      tagNames_.insert(m.name);
      builtins_[m.name] = kind;  // the last entry of a name counts
    }
  }

  // The words of a word vocabulary that do not read as its kind: their
  // slots keep their text and get no canonical value. Words that "values"
  // gives a value to are not read.
  void WordsOfKind(const JsonNode& at, const std::string& name, const format::Choice& kind) {
    const auto vocabulary = wordVocabs_.find(name);
    if (vocabulary == wordVocabs_.end()) return;
    const auto synonyms = synonyms_.find(name);
    size_t read = 0;
    bool named = false;  // a word "values" names
    std::vector<const std::string*> unread;
    for (const VocabWord& w : vocabulary->second) {
      if (synonyms != synonyms_.end() && synonyms->second.count(Fold(w.wide)) != 0) {
        named = true;
        continue;
      }
      ++read;
      if (!ReadValue(static_cast<ValueKind>(kind.value), w.wide)) unread.push_back(&w.node->text);
    }
    if (unread.empty()) return;
    const std::string what = "vocabulary " + Quoted(name);
    if (unread.size() == read) {
      Warn(at, "value",
           "none of the " + std::to_string(read) + " word(s) of " + what +
               (named ? " that its \"values\" entry does not name" : "") + " reads as " +
               std::string(kind.what) +
               " (its kind): their slots keep their text and never get a canonical "
               "value from the kind; give the kind only to a vocabulary whose words say " +
               std::string(kind.what));
      return;
    }
    std::string examples;
    for (size_t i = 0; i < unread.size() && i < 3; ++i) {
      examples += (i == 0 ? "" : ", ") + Quoted(*unread[i]);
    }
    if (unread.size() > 3) examples += ", ...";
    Inform(at, "value",
           std::to_string(unread.size()) + " of " + std::to_string(read) + " word(s) of " + what +
               " do not read as " + std::string(kind.what) + " (its kind): " + examples +
               "; their slots keep their text and get no canonical value");
  }

  // text as the resolver compares words: case-folded under the option
  // caseInsensitive, else as it is.
  WString Fold(const WString& text) const {
    if (!caseInsensitive_) return text;
    WString out(text);
    for (WChar& c : out) c = SimpleCaseFold(c);
    return out;
  }

  // A word with whitespace around it: the tagger matches words exactly.
  void OuterSpace(const JsonNode& word, const WString& wide, const std::string& what) {
    if (wide.empty()) return;
    const bool leading = IsSpaceChar(wide.front());
    const bool trailing = IsSpaceChar(wide.back());
    if (!leading && !trailing) return;
    Warn(word, "word",
         "word " + Quoted(word.text) + " of " + what + " has " +
             (leading && trailing ? "leading and trailing"
              : leading           ? "leading"
                                  : "trailing") +
             " whitespace: it tags only where the query holds that whitespace too, and the "
             "slot's value then keeps it; remove the whitespace");
  }

  void Intents(const JsonNode* map) {
    if (map == nullptr || !Is(*map, Kind::kObject)) {
      return;
    }
    for (const JsonNode::Member& m : map->members) {
      const std::string what = "intent " + Quoted(m.name);
      if (!Is(*m.value, Kind::kObject)) continue;
      NameIsUtf8(m.nameOffset, m.name, "the key of " + what);
      // A later intent of the same key replaces the earlier one, as in the
      // reader.
      liveRules_[m.name] = Intent(*m.value, what);
    }
    RulesInTwoIntents();
    UnusedMembers();
  }

  // The strings of an optional array member.
  static std::vector<const JsonNode*> Strings(const JsonNode& intent, const char* member) {
    std::vector<const JsonNode*> out;
    const JsonNode* list = intent.Find(member);
    if (list == nullptr || !Is(*list, Kind::kArray)) return out;
    for (size_t i = 0; i < list->elements.size(); ++i) {
      const JsonNode& e = *list->elements[i];
      if (Is(e, Kind::kString)) out.push_back(&e);
    }
    return out;
  }

  // The findings of one intent; returns its rules that may match a query
  // (they compile, name slot tags only and can hold a placeholder).
  std::vector<const JsonNode*> Intent(const JsonNode& intent, const std::string& what) {
    const std::vector<const JsonNode*> blackList = Strings(intent, "blackList");
    for (const JsonNode* entry : blackList) {
      (void)Wide(*entry, "a black-list entry of " + what);
    }
    if (!blackList.empty()) blackLists_.emplace_back(blackList.front(), what);

    // An intent of sentence templates needs neither slots nor rules
    // (TemplateLint.h checks its templates).
    const bool templates = intent.Find("templates") != nullptr;
    std::set<std::string> tags;
    if (Slots(intent, what, tags) == 0 && !matchWithoutTags_ && !templates) {
      Warn(intent, "intent",
           what +
               " has no slots: it never matches (every combination the parser tries "
               "holds at least one tag)" +
               kWithoutTagsHint);
    }

    const std::vector<const JsonNode*> rules = Strings(intent, "regexRules");
    if (rules.empty() && !templates) {
      Warn(intent, "intent", what + " has no rules: it never matches");
    }
    std::vector<const JsonNode*> unmatchable;
    std::vector<const JsonNode*> live;
    for (const JsonNode* rule : rules) {
      switch (Rule(*rule, tags, what)) {
        case RuleUse::kNever:
          // The combination without tags lets it match the query as it is.
          if (matchWithoutTags_) {
            live.push_back(rule);
          } else {
            unmatchable.push_back(rule);
          }
          break;
        case RuleUse::kMatches: live.push_back(rule); break;
        case RuleUse::kBroken: break;
      }
    }
    UnmatchableRules(unmatchable, rules.size(), what);
    return live;
  }

  // The findings of an intent's slots; returns how many are objects and
  // adds their tags to tags.
  size_t Slots(const JsonNode& intent, const std::string& what, std::set<std::string>& tags) {
    const JsonNode* slots = intent.Find("slots");
    if (slots == nullptr || !Is(*slots, Kind::kArray)) {
      return 0;
    }
    size_t count = 0;
    for (size_t i = 0; i < slots->elements.size(); ++i) {
      const JsonNode& s = *slots->elements[i];
      const std::string where = "slot " + std::to_string(i) + " of " + what;
      if (!Is(s, Kind::kObject)) continue;
      ++count;
      const JsonNode* name = s.Find("name");
      const JsonNode* tag = s.Find("tag");
      if (tag == nullptr || tag->kind != Kind::kString) continue;
      tags.insert(tag->text);
      NameIsUtf8(tag->offset, tag->text, "the tag of " + where);
      if (tagNames_.count(tag->text) == 0) {
        const std::string meant = ClosestName(tag->text, tagNames_);
        Warn(*tag, "slot",
             where + " takes tag " + Quoted(tag->text) +
                 ", which no vocabulary or regular-expression vocabulary provides: it is "
                 "never filled" +
                 (meant.empty() ? "" : "; did you mean " + Quoted(meant) + "?"));
      }
      if (name != nullptr && name->kind == Kind::kString && name->text != tag->text) {
        renamedSlots_.push_back(RenamedSlot{name, tag, where});
      }
    }
    return count;
  }

  // What a rule can do for its intent.
  enum class RuleUse {
    kMatches,  // it may match a query
    kNever,    // it compiles but can hold no placeholder
    kBroken,   // it does not compile, or names a placeholder that is no slot tag
  };

  // The findings of one rule of intent what, whose slots take tags.
  RuleUse Rule(const JsonNode& rule, const std::set<std::string>& tags, const std::string& what) {
    const std::optional<WString> wide = Wide(rule, "a rule of " + what);
    if (!wide) return RuleUse::kBroken;
    const std::string where = what + ", rule " + Quoted(rule.text);
    const std::optional<regex::RuleSummary> summary = Summary(rule, *wide, where);
    bool broken = !summary;
    if (summary) {
      for (const WString& placeholder : summary->placeholders) {
        const std::string name = WideToUtf8(placeholder);
        if (tags.count(name) != 0) continue;
        broken = true;
        const std::string meant = ClosestName(name, tags);
        Error(rule, "rule",
              where + ": placeholder <" + ValidUtf8(name) +
                  "> is no slot tag of the intent, so no tagged query holds it" +
                  (meant.empty() ? "" : "; did you mean <" + ValidUtf8(meant) + ">?"));
      }
    }
    if (rule.text.find("${") != std::string::npos) {
      const std::string variable = FirstVariableName(rule.text);
      Warn(rule, "rule",
           where +
               ": \"${...}\" is never expanded in rules (variables "
               "serve regular-expression vocabulary patterns only)" +
               (variable.empty() ? "" : "; for the slot tag, write <" + ValidUtf8(variable) + ">"));
    }
    for (RuleForm& form : MisreadRuleForms(rule.text)) {
      Warn(rule, form.kind, where + ": " + form.message);
    }
    if (trimPunctuation_) TrimmedEnds(rule, *wide, where);
    if (broken) return RuleUse::kBroken;
    return CannotMatchAPlaceholder(*summary, *wide) ? RuleUse::kNever : RuleUse::kMatches;
  }

  // The trap of trimPunctuation: the text rules see has no punctuation,
  // separator or control at either end outside a tag, so a rule that
  // spells one there as its first or last character never matches.
  void TrimmedEnds(const JsonNode& rule, const WString& wide, const std::string& where) {
    // ERE's special characters stand for themselves only escaped.
    static constexpr WStringView kSpecial = U".[]()*+?{}|^$\\";
    auto trimmed = [](WChar c) { return IsPunctuationSeparatorOrControl(c); };
    std::optional<WChar> last;
    if (!wide.empty()) {
      size_t backslashes = 0;
      for (size_t i = wide.size() - 1; i > 0 && wide[i - 1] == U'\\'; --i) ++backslashes;
      const WChar c = wide.back();
      if (backslashes % 2 == 1 || kSpecial.find(c) == WStringView::npos) {
        if (trimmed(c) && !(c == U'\\' && backslashes % 2 == 0)) last = c;
      }
    }
    std::optional<WChar> first;
    if (!wide.empty()) {
      const WChar c = wide[0];
      if (c == U'\\' && wide.size() > 1 && trimmed(wide[1]) && wide[1] != U'\\') {
        first = wide[1];
      } else if (kSpecial.find(c) == WStringView::npos && trimmed(c)) {
        // Followed by a quantifier it may be left out.
        const bool optional =
            wide.size() > 1 && (wide[1] == U'?' || wide[1] == U'*' || wide[1] == U'{');
        if (!optional) first = c;
      }
    }
    for (const auto& [at, end] : {std::pair{last, "end"}, std::pair{first, "start"}}) {
      if (!at) continue;
      const std::string c = WideToUtf8(WString(1, *at));
      Warn(rule, "rule",
           where + ": it spells " + Quoted(c) + " at its " + end +
               ", but with the option trimPunctuation the text rules see has no punctuation, "
               "separator or control at either end outside a tag, so it never matches; remove " +
               Quoted(c) + " from the rule (the query may still hold it)");
    }
  }

  // The same rule in intents of different keys: candidates equal in
  // coverage and slot count keep the parser's order, which is the order of
  // the intent keys (byte-wise), so for a query that both match through it
  // the first key answers and the rule never decides for the others.
  void RulesInTwoIntents() {
    std::map<std::string, std::vector<std::pair<const std::string*, const JsonNode*>>> byText;
    for (const auto& [key, rules] : liveRules_) {
      std::set<std::string> seen;  // a rule twice in one intent counts once
      for (const JsonNode* rule : rules) {
        if (seen.insert(rule->text).second) byText[rule->text].emplace_back(&key, rule);
      }
    }
    for (const auto& [text, holders] : byText) {
      for (size_t i = 1; i < holders.size(); ++i) {
        const std::string& winner = *holders.front().first;
        Warn(*holders[i].second, "duplicate",
             "intent " + Quoted(*holders[i].first) + " holds rule " + Quoted(text) +
                 ", as intent " + Quoted(winner) + " does: a query it matches for both goes to " +
                 Quoted(winner) +
                 ", because equal candidates keep the order of the intent keys and " +
                 Quoted(winner) + " sorts first; remove the rule from one intent or make the " +
                 "rules differ");
      }
    }
  }

  // Members the engine reads but never consults, each said once for the
  // whole configuration: the same holds for every intent and slot alike.
  void UnusedMembers() {
    if (!blackLists_.empty()) {
      const auto& [entry, what] = blackLists_.front();
      Inform(*entry, "unused",
             what + " has a black list (" + std::to_string(blackLists_.size()) +
                 " intent(s) have one): the engine carries black lists but never consults "
                 "them, so no query is turned away by one; match the wanted queries with rules "
                 "instead");
    }
    if (!renamedSlots_.empty()) {
      const RenamedSlot& first = renamedSlots_.front();
      Inform(*first.name, "unused",
             first.where + " is named " + Quoted(first.name->text) + " but takes tag " +
                 Quoted(first.tag->text) + " (" + std::to_string(renamedSlots_.size()) +
                 " slot(s) have a name other than their tag): slot names have no effect, as an "
                 "answer's slots are keyed by their tag (" +
                 Quoted(first.tag->text) + " here); to change a key, rename the vocabulary");
    }
  }

  // The rule's summary, or nothing after reporting why it does not compile.
  std::optional<regex::RuleSummary> Summary(const JsonNode& rule, const WString& wide,
                                            const std::string& where) {
    try {
      regex::RuleSummary summary = regex::SummarizeExtended(wide, regex::PlaceholderList::kRead);
      (void)regex::CompiledRegex::CompileExtendedFullMatch(wide);
      return summary;
    } catch (const regex::RegexError& e) {
      Error(rule, "rule",
            where + ": " + e.what() +
                ": every query that reaches this rule fails with the empty answer");
      return std::nullopt;
    }
  }

  // Every tagged query holds at least one "<tag>" (a combination is never
  // empty), so a rule whose matches cannot hold a '<' never matches: one
  // that matches only characters it spells out (no `.`, no bracket) and
  // spells no '<'.
  static bool CannotMatchAPlaceholder(const regex::RuleSummary& summary, WStringView rule) {
    return summary.onlySpelledChars && rule.find(U'<') == WStringView::npos;
  }

  // The rules that cannot match, reported once per intent.
  void UnmatchableRules(const std::vector<const JsonNode*>& dead, size_t ruleCount,
                        const std::string& what) {
    if (dead.empty()) return;
    std::string examples;
    for (size_t i = 0; i < dead.size() && i < 3; ++i) {
      examples += (i == 0 ? "" : ", ") + Quoted(dead[i]->text);
    }
    if (dead.size() > 3) examples += ", ...";
    Warn(*dead.front(), "rule",
         what + ": " + std::to_string(dead.size()) + " of " + std::to_string(ruleCount) +
             " rule(s) hold no placeholder (nor anything that could match one), so they never "
             "match: " +
             examples + kWithoutTagsHint);
  }

  std::vector<Finding>& out_;
  VariableTable variables_;
  // What the variables and patterns may still expand to, over the whole
  // configuration, as the tagger counts it.
  size_t expansionBudget_ = kMaxExpandedText;
  std::set<std::string> tagNames_;       // vocabularies and regular-expression vocabularies
  std::set<std::string> patternVocabs_;  // regular-expression vocabularies
  std::map<std::string, const format::Choice*> builtins_;  // "builtins", by name
  // A vocabulary's words as the reader keeps them (strings, UTF-8, each
  // once), by name: the last vocabulary of a name.
  struct VocabWord {
    const JsonNode* node;
    WString wide;
  };
  std::map<std::string, std::vector<VocabWord>> wordVocabs_;
  // The words of each "values" entry (the last of a name), folded as Fold.
  std::map<std::string, std::set<WString>> synonyms_;
  bool caseInsensitive_ = false;     // the option, as the reader takes it
  bool matchWithoutTags_ = false;    // likewise
  bool trimPunctuation_ = false;     // likewise
  bool collapseWhitespace_ = false;  // likewise
  FuzzyMatching fuzzy_;              // likewise
  // Per intent key (the last intent of a key, as the reader keeps it): its
  // rules that may match a query.
  std::map<std::string, std::vector<const JsonNode*>> liveRules_;
  // The first black-list entry of each intent that has one, with the intent.
  std::vector<std::pair<const JsonNode*, std::string>> blackLists_;
  struct RenamedSlot {
    const JsonNode* name;
    const JsonNode* tag;
    std::string where;
  };
  std::vector<RenamedSlot> renamedSlots_;  // slots named otherwise than their tag
};

// The findings, without their positions: a text the reader cannot take
// has at most a zero byte's warning and then its one "json" error (in that
// order, wherever the zero byte stands); the findings of a text it takes
// are ordered by offset.
std::vector<Finding> Findings(const std::string& text) {
  std::vector<Finding> findings;
  if (const size_t zero = text.find('\0'); zero != std::string::npos) {
    findings.push_back(Finding{Finding::Severity::kWarning, zero, "text",
                               "a zero byte: the reader stops here and never sees the rest"});
  }
  const format::ConfigTextRead read = format::ReadConfigTree(text);
  if (!read.root) {
    findings.push_back(Finding{Finding::Severity::kError, read.errorOffset, "json",
                               read.error + ": the engine rejects the whole configuration"});
    return findings;
  }
  if (read.root->kind != Kind::kObject) {
    findings.push_back(Finding{Finding::Severity::kError, read.root->offset, "json",
                               std::string("the root is ") + KindName(read.root->kind) +
                                   ", not an object: the engine rejects the configuration"});
    return findings;
  }
  Linter linter(findings);
  linter.Issues(read.issues);
  linter.Root(*read.root);
  LintTemplates(text, *read.root, findings);
  std::stable_sort(findings.begin(), findings.end(),
                   [](const Finding& a, const Finding& b) { return a.offset < b.offset; });
  return findings;
}

}  // namespace

std::vector<Finding> LintConfig(const std::string& text) {
  std::vector<Finding> findings = Findings(text);
  const LineIndex lines(text);
  for (Finding& f : findings) {
    const TextPosition at = lines.PositionOf(f.offset);
    f.line = at.line;
    f.column = at.column;
  }
  return findings;
}

}  // namespace lumen::lint
