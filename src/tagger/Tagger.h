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
#include "common/regex/CompiledRegex.h"
#include "config/NluConfig.h"
#include "tagger/VocabularyIndex.h"

namespace lumen {

class Tagger {
 public:
  Tagger() = default;
  Tagger(const Tagger&) = delete;
  Tagger& operator=(const Tagger&) = delete;

  // Indexes the vocabularies (the tagger keeps no copy of the word sets,
  // only its index over them), records each vocabulary's longest word,
  // expands ${name} references in the patterns and compiles them, printing
  // its build lines. Returns false when a variable or pattern failed to
  // expand (no pattern is then compiled) or a pattern failed to compile
  // (that pattern is left out, the others are used).
  bool Init(const VocabMap& vocabMap, RegexVocabMap regexVocabMap, VariableList variableEntrys);

  // Tags a zero-terminated UTF-8 query. On failure (the query is not UTF-8,
  // a match ran past the regex limits, memory) prints "tagger process
  // exception!", sets errorCode to -1 and returns nothing.
  std::optional<IntentResult> Process(const char* query, int32_t& errorCode) const;

  // Expands the variable references of every pattern in place, printing one
  // "new regex:" line per pattern. False at the first variable or pattern
  // that does not expand.
  bool ExpandRegexVocab(VariableList variableEntrys);

  const std::map<std::string, uint32_t>& vocabMaxLength() const { return vocabMaxLength_; }
  const RegexVocabMap& regexVocabMap() const { return regexVocabMap_; }
  const std::map<std::string, std::vector<regex::CompiledRegex>>& compiledRegexVocab() const {
    return compiledRegexVocab_;
  }

 private:
  void TagVocab(WStringView query, std::vector<Tag>& tags) const;
  void TagRegexVocab(WStringView query, std::vector<Tag>& tags) const;

  // The vocabularies, held as one index over all their words.
  VocabularyIndex vocabIndex_;
  std::map<std::string, uint32_t> vocabMaxLength_;
  RegexVocabMap regexVocabMap_;
  std::map<std::string, std::vector<regex::CompiledRegex>> compiledRegexVocab_;
};

}  // namespace lumen

#endif  // LUMEN_TAGGER_TAGGER_H_
