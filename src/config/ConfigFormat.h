// The configuration format, declared once: every member the reader knows,
// with its JSON type, its default, the names it may hold and one line
// saying what it does. The reader (ConfigJsonReader.cpp) takes option and
// kind names from here, the linter (lint/) its known members and types, the
// C interface's explanation its list of options, and the schema
// (schema/lumen-nlu-config.schema.json, written by ConfigSchemaText) all of
// it.
//
// Adding a member is adding a row to the table of the object it belongs
// to, in the order the schema lists it; adding a matching option is a row of
// kOptionMembers (a boolean one names its MatchOptions field), adding a value
// kind a row of kValueKinds. CONTRIBUTING.md has the whole recipe.
#ifndef LUMEN_CONFIG_CONFIG_FORMAT_H_
#define LUMEN_CONFIG_CONFIG_FORMAT_H_

#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

#include "config/MatchOptions.h"
#include "config/NluConfig.h"

namespace lumen::format {

// The JSON types a member may have. kInteger is a number written as an
// integer in the signed 64-bit range; kNumber any number.
enum class JsonType { kString, kInteger, kNumber, kBoolean, kArray, kObject };

// One of the names a string member may hold, with the value it stands for
// (an enumerator, as int) and what a text of it is, for messages.
struct Choice {
  std::string_view name;
  int value;
  std::string_view what;
};

struct MemberFormat;

// The shape of one JSON value.
struct ValueFormat {
  JsonType type = JsonType::kString;
  // One line saying what it is and what the engine does with it (the
  // schema's description); empty for an element or a map's value, which
  // their member describes.
  std::string_view description = {};
  // kString: empty texts are refused by the schema (the engine takes them,
  // to no effect).
  bool nonEmpty = false;
  // kInteger: the range the schema allows (the reader brings a value
  // outside it to the nearer end).
  int64_t minimum = std::numeric_limits<int64_t>::min();
  int64_t maximum = std::numeric_limits<int64_t>::max();
  // kString: the only texts taken; any other is passed over.
  std::span<const Choice> choices = {};
  // kArray: its elements. kObject without members: a map, the shape of each
  // value under a name the configuration chooses.
  const ValueFormat* element = nullptr;
  // kObject: its members, each of a fixed name.
  std::span<const MemberFormat> members = {};
  // A value of one of these shapes, each of another JSON type (a list value
  // is a string or an object): the value's type picks its shape. type is
  // then unused; description still says what the value is.
  std::span<const ValueFormat> anyOf = {};
  // A shape the schema declares once under "$defs" by this name.
  std::string_view definition = {};
};

struct MemberFormat {
  std::string_view name;
  ValueFormat value;
  // What an absent member, or one of another type, counts as, as
  // docs/configuration.md writes it ("0", "none", "all off").
  std::string_view defaultValue = {};
  // The schema requires it; the engine requires nothing.
  bool required = false;
  // A boolean matching option (a member of "options"): the field it sets.
  bool MatchOptions::*flag = nullptr;
};

// ---------------------------------------------------------------------------
// The enumerations.

// The kinds "valueKinds" and "builtins" may name (values/ValueReaders.h
// reads each).
inline constexpr Choice kValueKinds[] = {
    {"number", static_cast<int>(ValueKind::kNumber), "a number"},
    {"percent", static_cast<int>(ValueKind::kPercent), "a percentage"},
    {"duration", static_cast<int>(ValueKind::kDuration), "a duration"},
    {"date", static_cast<int>(ValueKind::kDate), "a date"},
    {"time", static_cast<int>(ValueKind::kTime), "a time of day"},
    {"datetime", static_cast<int>(ValueKind::kDateTime), "a date and time"},
};

// What a range list's "fractions" allows besides whole numbers.
inline constexpr Choice kRangeFractions[] = {
    {"none", static_cast<int>(RangeConfig::Fractions::kNone), "whole numbers"},
    {"halves", static_cast<int>(RangeConfig::Fractions::kHalves), "halves"},
    {"tenths", static_cast<int>(RangeConfig::Fractions::kTenths), "tenths"},
};

// ---------------------------------------------------------------------------
// The tables, from the leaves up (a shape is declared before what holds it).

inline constexpr ValueFormat kStringValue{.type = JsonType::kString};
inline constexpr ValueFormat kNonEmptyStringValue{.type = JsonType::kString, .nonEmpty = true};
inline constexpr ValueFormat kNonEmptyStringList{.type = JsonType::kArray,
                                                 .element = &kNonEmptyStringValue};

// An element of "variableEntrys".
inline constexpr MemberFormat kVariableMembers[] = {
    {.name = "key",
     .value = {.type = JsonType::kString,
               .description = "The name ${key} references.",
               .nonEmpty = true},
     .required = true},
    {.name = "value",
     .value = {.type = JsonType::kString,
               .description = "The text that replaces ${key}: a piece of an ECMAScript pattern. "
                              "An empty value stops every pattern of the configuration from "
                              "compiling.",
               .nonEmpty = true},
     .required = true},
};
inline constexpr ValueFormat kVariable{.type = JsonType::kObject, .members = kVariableMembers};

// An element of an intent's "slots".
inline constexpr MemberFormat kSlotMembers[] = {
    {.name = "name",
     .value = {.type = JsonType::kString,
               .description = "A name for people; the answer's slot key is the tag, never this."},
     .defaultValue = "\"\""},
    {.name = "tag",
     .value = {.type = JsonType::kString,
               .description = "A vocabMap or regexVocabMap name.",
               .nonEmpty = true},
     .defaultValue = "\"\"",
     .required = true},
};
inline constexpr ValueFormat kSlot{.type = JsonType::kObject, .members = kSlotMembers};

// --- sentence templates (docs/templates.md; read by TemplateConfigReader) ---

inline constexpr ValueFormat kNumberValue{.type = JsonType::kNumber};
// A constant slot's value, a context's value, a list value's "out": a
// string, or a number taken as its decimal text.
inline constexpr ValueFormat kScalarAlternatives[] = {kStringValue, kNumberValue};
inline constexpr ValueFormat kScalarValue{.anyOf = kScalarAlternatives};
inline constexpr ValueFormat kScalarList{.type = JsonType::kArray, .element = &kScalarValue};

// One value of a list, as an object.
inline constexpr MemberFormat kListValueMembers[] = {
    {.name = "in",
     .value = {.type = JsonType::kString,
               .description = "The template the value matches: \"(sofa|couch)\"."},
     .required = true},
    {.name = "out",
     .value = {.description = "The slot's canonical value (a number as its decimal text); "
                              "without it, the template's own spelling of what matched.",
               .anyOf = kScalarAlternatives},
     .defaultValue = "the spelling"},
    {.name = "context",
     .value = {.type = JsonType::kObject,
               .description = "Names and values this value adds to the match context, "
                              "replacing the caller's of the same name.",
               .element = &kScalarValue},
     .defaultValue = "none"},
};
inline constexpr ValueFormat kListValueAlternatives[] = {
    {.type = JsonType::kString},
    {.type = JsonType::kObject, .members = kListValueMembers},
};
inline constexpr ValueFormat kListValue{.anyOf = kListValueAlternatives};

inline constexpr MemberFormat kRangeMembers[] = {
    {.name = "from",
     .value = {.type = JsonType::kNumber, .description = "The smallest number taken."},
     .defaultValue = "0"},
    {.name = "to",
     .value = {.type = JsonType::kNumber, .description = "The largest number taken."},
     .defaultValue = "0"},
    {.name = "step",
     .value = {.type = JsonType::kNumber,
               .description = "Whole numbers are taken on steps from \"from\"; it must be "
                              "positive."},
     .defaultValue = "1"},
    {.name = "multiplier",
     .value = {.type = JsonType::kNumber,
               .description = "The canonical value is the number read times this, computed "
                              "exactly."},
     .defaultValue = "1"},
    {.name = "fractions",
     .value = {.type = JsonType::kString,
               .description = "The fractions taken besides whole numbers.",
               .choices = kRangeFractions},
     .defaultValue = "none"},
    {.name = "type",
     .value = {.type = JsonType::kString,
               .description = "\"percentage\": the range takes a % sign or \"percent\" when "
                              "nothing follows it in its sentence. Other types are labels."},
     .defaultValue = "none"},
};

// A list, as the root's and a group's "lists" hold it.
inline constexpr MemberFormat kListMembers[] = {
    {.name = "values",
     .value = {.type = JsonType::kArray,
               .description = "The values: each a template, or {\"in\", \"out\", "
                              "\"context\"}.",
               .element = &kListValue}},
    {.name = "range",
     .value = {.type = JsonType::kObject,
               .description = "Numbers read as a number builtin tags them, within a range.",
               .members = kRangeMembers}},
    {.name = "wildcard",
     .value = {.type = JsonType::kBoolean,
               .description = "true: any non-empty text that neither starts nor ends with white "
                              "space or punctuation."}},
};
inline constexpr ValueFormat kList{.type = JsonType::kObject,
                                   .description =
                                       "A list: its \"values\", a \"range\" "
                                       "of numbers or a \"wildcard\".",
                                   .members = kListMembers,
                                   .definition = "list"};

// A test of "requiresContext" or "excludesContext": a value, one of several,
// or {"slot": true}.
inline constexpr MemberFormat kContextSlotMembers[] = {
    {.name = "slot",
     .value = {.type = JsonType::kBoolean,
               .description = "true: the name must be present, and its value becomes a slot."}},
};
inline constexpr ValueFormat kContextTestAlternatives[] = {
    kStringValue,
    kNumberValue,
    kScalarList,
    {.type = JsonType::kObject, .members = kContextSlotMembers},
};
inline constexpr ValueFormat kContextTest{.anyOf = kContextTestAlternatives,
                                          .definition = "contextTest"};

// An element of an intent's "templates".
inline constexpr MemberFormat kTemplateGroupMembers[] = {
    {.name = "sentences",
     .value = {.type = JsonType::kArray,
               .description = "The sentence templates: \"(turn|switch) on [the] {area} "
                              "lights\".",
               .element = &kStringValue},
     .defaultValue = "none",
     .required = true},
    {.name = "slots",
     .value = {.type = JsonType::kObject,
               .description = "Constant slots every answer of the group has: a slot name and "
                              "its value.",
               .element = &kScalarValue},
     .defaultValue = "none"},
    {.name = "requiresContext",
     .value = {.type = JsonType::kObject,
               .description = "Names the match context must hold: with this value, one of "
                              "these values, or ({\"slot\": true}) any value, taken as a slot.",
               .element = &kContextTest},
     .defaultValue = "none"},
    {.name = "excludesContext",
     .value = {.type = JsonType::kObject,
               .description = "Names the match context must not hold with this value (or one "
                              "of these values, or at all).",
               .element = &kContextTest},
     .defaultValue = "none"},
    {.name = "expansionRules",
     .value = {.type = JsonType::kObject,
               .description = "The group's own sub-templates, hiding the root's of the same "
                              "name.",
               .element = &kStringValue},
     .defaultValue = "none"},
    {.name = "lists",
     .value = {.type = JsonType::kObject,
               .description = "The group's own lists, hiding the root's of the same name.",
               .element = &kList},
     .defaultValue = "none"},
    {.name = "ignoreWhitespace",
     .value = {.type = JsonType::kBoolean,
               .description = "The group's templates' spaces may also match nothing; "
                              "overrides the root's option."},
     .defaultValue = "the option"},
    {.name = "response",
     .value = {.type = JsonType::kString,
               .description = "Kept and returned as the answer's \"response\", never "
                              "interpreted."},
     .defaultValue = "none"},
};
inline constexpr ValueFormat kTemplateGroup{
    .type = JsonType::kObject, .members = kTemplateGroupMembers, .definition = "templateGroup"};

// A value of "intentMap".
inline constexpr MemberFormat kIntentMembers[] = {
    {.name = "name",
     .value = {.type = JsonType::kString,
               .description =
                   "A name for people; the engine answers the intent's key, never this."},
     .defaultValue = "\"\""},
    {.name = "slots",
     .value = {.type = JsonType::kArray,
               .description = "The tags this intent takes. A combination of tags is tried on the "
                              "intent only when every tag of it is the tag of one of these slots.",
               .element = &kSlot},
     .defaultValue = "none"},
    {.name = "regexRules",
     .value = {.type = JsonType::kArray,
               .description = "POSIX extended regular expressions (docs/rules.md) that must "
                              "match the whole tagged query, where each tag is written <tag>. "
                              "Tried in order; the first that matches makes the intent a "
                              "candidate.",
               .element = &kStringValue},
     .defaultValue = "none"},
    {.name = "blackList",
     .value = {.type = JsonType::kArray,
               .description = "Read and kept, never consulted: it excludes nothing.",
               .element = &kStringValue},
     .defaultValue = "none"},
    {.name = "templates",
     .value = {.type = JsonType::kArray,
               .description = "Sentence templates (docs/templates.md): groups of "
                              "{\"sentences\", \"slots\", \"requiresContext\", "
                              "\"excludesContext\", \"expansionRules\", \"lists\", "
                              "\"ignoreWhitespace\", \"response\"}. An intent may hold "
                              "templates alone, without slots or regexRules.",
               .element = &kTemplateGroup},
     .defaultValue = "none"},
};
inline constexpr ValueFormat kIntent{
    .type = JsonType::kObject, .members = kIntentMembers, .definition = "intent"};

// The matching options, each off unless written true. A boolean option
// names the MatchOptions field it sets (.flag); an option that is an object
// declares its members as any object does, and the reader's code for it
// fills its MatchOptions field.
// The members of the option "fuzzy".
inline constexpr MemberFormat kFuzzyMembers[] = {
    {.name = "maxEdits",
     .value = {.type = JsonType::kInteger,
               .description = "The most edits a vocabulary word may take to match (an "
                              "insertion, deletion or substitution of one character, or a swap "
                              "of two adjacent ones): 1 or 2; 0 turns the option off.",
               .minimum = 0,
               .maximum = FuzzyMatching::kMaxEdits},
     .defaultValue = "1"},
    {.name = "minWordLength",
     .value = {.type = JsonType::kInteger,
               .description = "The shortest vocabulary word, in characters, that may match with "
                              "edits; shorter words match only as written.",
               .minimum = 1,
               .maximum = 1000000},
     .defaultValue = "5"},
};

inline constexpr MemberFormat kOptionMembers[] = {
    {.name = "caseInsensitive",
     .value = {.type = JsonType::kBoolean,
               .description = "Words, patterns and rules match regardless of case (Unicode "
                              "simple case folding, one code point to one)."},
     .defaultValue = "false",
     .flag = &MatchOptions::caseInsensitive},
    {.name = "trimPunctuation",
     .value = {.type = JsonType::kBoolean,
               .description = "Rules are matched as if the punctuation, separators and controls "
                              "(Unicode P*, Z*, Cc) at either end of the query that no tag "
                              "covers were not there: \"Turn on the light.\" as \"Turn on the "
                              "light\"."},
     .defaultValue = "false",
     .flag = &MatchOptions::trimPunctuation},
    {.name = "collapseWhitespace",
     .value = {.type = JsonType::kBoolean,
               .description = "Rules are matched as if each run of white space (Unicode "
                              "White_Space) outside the tags were one space."},
     .defaultValue = "false",
     .flag = &MatchOptions::collapseWhitespace},
    {.name = "matchWithoutTags",
     .value = {.type = JsonType::kBoolean,
               .description = "The combination without tags is tried too, with every intent "
                              "(slots or none): a rule that matches the whole query as it is "
                              "(\"pause\", \"stop the music\") answers it. Such an answer has no "
                              "slots and ranks below every candidate with slots."},
     .defaultValue = "false",
     .flag = &MatchOptions::matchWithoutTags},
    {.name = "wholeWords",
     .value = {.type = JsonType::kBoolean,
               .description = "A vocabulary word tags only where it starts and ends at a word "
                              "boundary: \"lamp\" no longer tags inside \"lamps\". Letters, "
                              "marks and digits (and an apostrophe between letters) are word "
                              "characters, except in the scripts written without spaces (Han, "
                              "Hiragana, Katakana, Thai, Lao, Khmer, Myanmar), where words tag "
                              "as without the option. Patterns are not affected."},
     .defaultValue = "false",
     .flag = &MatchOptions::wholeWords},
    {.name = "ignoreWhitespace",
     .value = {.type = JsonType::kBoolean,
               .description = "A sentence template's spaces may also match nothing, as templates "
                              "of languages written without spaces need (docs/templates.md); a "
                              "template group's own ignoreWhitespace overrides it."},
     .defaultValue = "false",
     .flag = &MatchOptions::ignoreWhitespace},
    {.name = "fuzzy",
     .value = {.type = JsonType::kObject,
               .description = "Typo-tolerant vocabulary matching: a whole word of the query "
                              "(between word boundaries) within maxEdits edits of a vocabulary "
                              "word of at least minWordLength characters tags as that word, "
                              "after case folding under caseInsensitive. Tried only when the "
                              "query has no candidate otherwise; patterns and the scripts "
                              "written without spaces are left out (docs/matching.md).",
               .members = kFuzzyMembers},
     .defaultValue = "off"},
};

inline constexpr ValueFormat kValueWords{.type = JsonType::kObject, .element = &kStringValue};
inline constexpr ValueFormat kValueKind{.type = JsonType::kString, .choices = kValueKinds};

// The top level.
inline constexpr MemberFormat kRootMembers[] = {
    {.name = "$schema",
     .value = {.type = JsonType::kString,
               .description = "Where an editor finds this schema. The engine ignores it."}},
    {.name = "version",
     .value = {.type = JsonType::kInteger,
               .description = "The configuration's version, answered with every query and "
                              "compared with the published version by updates. Written as an "
                              "integer (3, not 3.0 or 3e0: those leave the version 0). Default "
                              "0."},
     .defaultValue = "0"},
    {.name = "variableEntrys",
     .value = {.type = JsonType::kArray,
               .description = "Variables that regexVocabMap patterns (and later variables) "
                              "reference as ${key}. Read in order; a value may reference only "
                              "variables before it; the first entry of a key counts.",
               .element = &kVariable},
     .defaultValue = "none"},
    {.name = "vocabMap",
     .value = {.type = JsonType::kObject,
               .description = "Vocabularies: a tag name and its words. Every stretch of a query "
                              "that is one of the words, as written (case-sensitive), is a tag "
                              "of that name.",
               .element = &kNonEmptyStringList},
     .defaultValue = "none"},
    {.name = "regexVocabMap",
     .value = {.type = JsonType::kObject,
               .description = "Pattern vocabularies: a tag name and its ECMAScript patterns "
                              "(docs/patterns.md), after ${key} expansion. Every match found in "
                              "a query is a tag of that name.",
               .element = &kNonEmptyStringList},
     .defaultValue = "none"},
    {.name = "intentMap",
     .value = {.type = JsonType::kObject,
               .description = "Intents by key. The key is the intent the engine answers.",
               .element = &kIntent},
     .defaultValue = "none"},
    {.name = "options",
     .value = {.type = JsonType::kObject,
               .description = "Opt-in matching options, each off unless written true "
                              "(docs/configuration.md, Options). Slot values, positions and "
                              "coverage always refer to the query as asked.",
               .members = kOptionMembers},
     .defaultValue = "all off"},
    {.name = "values",
     .value = {.type = JsonType::kObject,
               .description = "Synonyms: for a vocabMap or regexVocabMap name, an object from "
                              "word to canonical value. A slot of that tag whose text is one of "
                              "the words gets the word's value beside its text "
                              "(docs/values.md). Under the option caseInsensitive the words "
                              "match regardless of case.",
               .element = &kValueWords},
     .defaultValue = "none"},
    {.name = "valueKinds",
     .value = {.type = JsonType::kObject,
               .description = "For a vocabMap or regexVocabMap name, what its slots' texts are "
                              "read as to give their canonical value: \"number\" (\"twenty "
                              "five\" is 25), \"percent\" (\"50%\" is 50), \"duration\" (\"ten "
                              "minutes\" is PT10M), \"date\" (\"tomorrow\" is 2027-01-05), "
                              "\"time\" (\"7 pm\" is 19:00:00) or \"datetime\" (\"tomorrow at "
                              "7 pm\" is 2027-01-05T19:00:00+08:00), the last three relative to "
                              "the query's now. A text that does not read as its kind has no "
                              "canonical value (docs/values.md).",
               .element = &kValueKind},
     .defaultValue = "none"},
    {.name = "builtins",
     .value = {.type = JsonType::kObject,
               .description = "Tags the value readers find in the query: for a tag name, a kind "
                              "(\"number\", \"percent\", \"duration\", \"date\", \"time\" or "
                              "\"datetime\"). Every stretch the "
                              "kind's reader reads as a whole is a tag of that name (\"fifty "
                              "five\", \"5 and a half\", \"10 minutes\"), shorter readings "
                              "inside a longer one included; its canonical value is the reading. "
                              "Rules name the tags as <name>; a name also in valueKinds needs the "
                              "same kind (docs/values.md).",
               .element = &kValueKind},
     .defaultValue = "none"},
    {.name = "lists",
     .value = {.type = JsonType::kObject,
               .description = "The lists sentence templates name as {list}: for a name, "
                              "{\"values\": [...]} (each a template text or {\"in\", \"out\", "
                              "\"context\"}), {\"range\": {\"from\", \"to\", \"step\", "
                              "\"multiplier\", \"fractions\", \"type\"}} or "
                              "{\"wildcard\": true} (docs/templates.md).",
               .element = &kList},
     .defaultValue = "none"},
    {.name = "expansionRules",
     .value = {.type = JsonType::kObject,
               .description = "Named sub-templates that sentence templates use as <name> "
                              "(docs/templates.md).",
               .element = &kStringValue},
     .defaultValue = "none"},
    {.name = "skipWords",
     .value = {.type = JsonType::kArray,
               .description = "Words taken out of a query before sentence templates are "
                              "matched, as whole words, longest first (docs/templates.md).",
               .element = &kNonEmptyStringValue},
     .defaultValue = "none"},
};
inline constexpr ValueFormat kRoot{.type = JsonType::kObject, .members = kRootMembers};

// ---------------------------------------------------------------------------
// Lookups.

// The member of that name, or null.
constexpr const MemberFormat* FindMember(std::span<const MemberFormat> members,
                                         std::string_view name) {
  for (const MemberFormat& m : members) {
    if (m.name == name) return &m;
  }
  return nullptr;
}

// The choice of that name, or null.
constexpr const Choice* FindChoice(std::span<const Choice> choices, std::string_view name) {
  for (const Choice& c : choices) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

}  // namespace lumen::format

#endif  // LUMEN_CONFIG_CONFIG_FORMAT_H_
