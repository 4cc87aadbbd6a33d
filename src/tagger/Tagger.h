// The first stage of a query: finds every stretch of the query that is a
// word of a vocabulary or a match of a regular-expression vocabulary.
//
// Built once by Init; immutable afterwards, so Process may run on several
// threads at once.
#ifndef LUMEN_TAGGER_TAGGER_H_
#define LUMEN_TAGGER_TAGGER_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/IntentResult.h"
#include "common/QueryBudget.h"
#include "config/NluConfig.h"
#include "regex/CompiledRegex.h"
#include "tagger/PatternFilter.h"
#include "tagger/VocabularyIndex.h"

namespace lumen {

// A query as the pipeline carries it after the tagger: its wide text and
// its tags, in the tagger's order.
struct QueryTags {
  WString query;
  std::vector<TagSpan> tags;
};

// A vocabulary word's tag with edits (the option fuzzy): its span, how
// many edits and the word as the index holds it.
struct FuzzyTag {
  TagSpan span;
  uint32_t edits = 0;
  WString word;
};

class Tagger {
 public:
  Tagger() = default;
  Tagger(const Tagger&) = delete;
  Tagger& operator=(const Tagger&) = delete;

  // Indexes the vocabularies (the tagger keeps no copy of the word sets,
  // only its index over them), records each vocabulary's longest word,
  // expands ${name} references in the patterns and compiles them, printing
  // its build lines (pattern texts cut as PatternForLog says). Keeps the
  // compiled patterns, not their texts. Returns false when a variable or
  // pattern failed to expand (no pattern is then compiled) or a pattern
  // failed to compile (that pattern is left out, the others are used); each
  // such failure prints one line on standard error. With
  // options.caseInsensitive words and patterns match regardless of case.
  // Each name of builtins tags the stretches its kind's reader reads
  // (values/ValueStretches.h), after the words and the patterns.
  bool Init(const VocabMap& vocabMap, RegexVocabMap regexVocabMap, VariableList variableEntrys,
            const MatchOptions& options = {}, const ValueKindMap& builtins = {});

  // Tags a zero-terminated UTF-8 query, charging budget. On failure (the
  // query is not UTF-8, more than kMaxTagsPerQuery tags, a match past the
  // regex limits, the budget spent, memory) prints "tagger process
  // exception!", sets errorCode to -1 and returns nothing.
  std::optional<QueryTags> Find(const char* query, QueryBudget& budget, int32_t& errorCode) const;

  // The option fuzzy's tags of a query (Find's wide text) beside its tags
  // (any order): every stretch of whole words within the option's edits of
  // a vocabulary word (VocabularyIndex::FuzzyTag), except where a tag of
  // the same name has the same stretch; by name, start and length. Charges
  // budget. On failure as Find fails (its line, errorCode -1) returns
  // nothing; without the option, no tags.
  std::optional<std::vector<FuzzyTag>> FindFuzzy(WStringView query,
                                                 const std::vector<TagSpan>& tags,
                                                 QueryBudget& budget, int32_t& errorCode) const;
  bool fuzzy() const { return fuzzy_.on(); }

  // The record form: the same tags, each with its own copy of its name and
  // text, under a budget of its own. The pipeline calls Find; this form
  // serves tests and benchmarks of the tagger alone (tests/tagger,
  // bench/ScalingBench.cpp).
  std::optional<IntentResult> Process(const char* query, int32_t& errorCode) const;

  // Every vocabulary and pattern vocabulary name, sorted, each once: a
  // TagSpan's name indexes this table.
  const std::vector<std::string>& tagNames() const { return tagNames_; }

  // Expands the variable references of every pattern of regexVocabMap in
  // place, printing one "new regex:" line per pattern, all under one budget
  // of kMaxExpandedText. False at the first variable or pattern that does
  // not expand (undefined variable, empty, over the budget), with one line
  // on standard error naming it and why; patterns already rewritten keep
  // their expanded form, the others their configured one.
  static bool ExpandRegexVocab(RegexVocabMap& regexVocabMap, VariableList variableEntrys);

  const std::map<std::string, uint32_t>& vocabMaxLength() const { return vocabMaxLength_; }
  // The one index over every vocabulary's words.
  const VocabularyIndex& vocabularyIndex() const { return vocabIndex_; }
  const std::map<std::string, std::vector<regex::CompiledRegex>>& compiledRegexVocab() const {
    return compiledRegexVocab_;
  }

 private:
  void BuildTagNames(const ValueKindMap& builtins);
  uint32_t NameId(const std::string& name) const;
  void TagVocab(WStringView query, std::vector<TagSpan>& tags, QueryBudget& budget) const;
  void TagRegexVocab(WStringView query, std::vector<TagSpan>& tags, QueryBudget& budget) const;
  void TagBuiltins(WStringView query, std::vector<TagSpan>& tags, QueryBudget& budget) const;
  // Adds a compiled pattern to patternFilter_.
  void AddToFilter(WStringView pattern);

  // The vocabularies, held as one index over all their words.
  VocabularyIndex vocabIndex_;
  std::map<std::string, uint32_t> vocabMaxLength_;
  RegexVocabMap regexVocabMap_;  // the configured patterns, only while Init runs
  std::map<std::string, std::vector<regex::CompiledRegex>> compiledRegexVocab_;
  // The compiled patterns in the order of compiledRegexVocab_: where their
  // searches may find a match.
  PatternFilter patternFilter_;
  regex::CaseMatching caseMatching_ = regex::CaseMatching::kExact;
  bool wholeWords_ = false;  // words tag between word boundaries only
  FuzzyMatching fuzzy_;
  std::vector<std::string> tagNames_;
  std::vector<uint32_t> vocabNameIds_;  // by vocabulary, in name order
  // The "builtins": each name (its index in tagNames_) with the index of
  // its kind in builtinKinds_, in name order; each kind once.
  std::vector<std::pair<uint32_t, uint32_t>> builtins_;
  std::vector<ValueKind> builtinKinds_;
};

}  // namespace lumen

#endif  // LUMEN_TAGGER_TAGGER_H_
