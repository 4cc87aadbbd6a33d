#include "tagger/Tagger.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "common/Log.h"
#include "common/Utf8.h"
#include "tagger/VariableExpansion.h"

namespace lumen {

namespace {

// All the pattern searches of one query together; past it the query fails
// with the tagger's error.
constexpr std::chrono::milliseconds kPatternPassBudget{500};

}  // namespace

bool Tagger::Init(const VocabMap& vocabMap, RegexVocabMap regexVocabMap,
                  VariableList variableEntrys) {
  regexVocabMap_ = std::move(regexVocabMap);
  for (const auto& [name, words] : vocabMap) {
    uint32_t longest = 0;
    for (const WString& w : words) longest = std::max<uint32_t>(longest, static_cast<uint32_t>(w.size()));
    vocabMaxLength_.emplace(name, longest);
  }
  vocabIndex_ = VocabularyIndex(vocabMap);
  LogLine("3333333333333333333333333");

  if (!ExpandRegexVocab(std::move(variableEntrys))) return false;

  bool allCompiled = true;
  for (const auto& [name, patterns] : regexVocabMap_) {
    std::vector<regex::CompiledRegex> compiled;
    compiled.reserve(patterns.size());
    for (const WString& pattern : patterns) {
      const std::string utf8 = WideToUtf8(pattern);
      LogLine("pattern:" + utf8);
      try {
        compiled.push_back(regex::CompiledRegex::CompileEcmaScript(pattern));
      } catch (const regex::RegexError& e) {
        // A bad pattern is left out; the vocabulary's other patterns and
        // every other vocabulary still tag.
        LogErrorLine("tagger: pattern of regex vocabulary \"" + name + "\" left out: \"" + utf8 +
                     "\": " + e.what());
        allCompiled = false;
      }
    }
    compiledRegexVocab_.emplace(name, std::move(compiled));
  }
  return allCompiled;
}

bool Tagger::ExpandRegexVocab(VariableList variableEntrys) {
  VariableTable variables;
  for (VariableEntry& entry : variableEntrys) {
    WString value = ExpandVariables(std::move(entry.value), variables);
    if (value.empty()) return false;
    variables.emplace(std::move(entry.key), std::move(value));  // the first entry of a key wins
  }
  for (auto& [name, patterns] : regexVocabMap_) {
    for (WString& pattern : patterns) {
      WString expanded = ExpandVariables(pattern, variables);
      LogLine("new regex:" + WideToUtf8(expanded));
      if (expanded.empty()) return false;
      pattern = std::move(expanded);
    }
  }
  return true;
}

std::optional<IntentResult> Tagger::Process(const char* query, int32_t& errorCode) const {
  try {
    const WString wide = Utf8ToWide(query);
    IntentResult result;
    TagVocab(wide, result.slots);
    TagRegexVocab(wide, result.slots);
    return result;
  } catch (const std::exception&) {
    LogErrorLine("tagger process exception!");
    errorCode = -1;
    return std::nullopt;
  }
}

void Tagger::TagVocab(WStringView query, std::vector<Tag>& tags) const {
  vocabIndex_.Tag(query, tags);
}

void Tagger::TagRegexVocab(WStringView query, std::vector<Tag>& tags) const {
  // Each search has its own time budget; this bounds the whole pass too, so
  // a query cannot chain many searches that each stay just under theirs.
  const regex::SearchTimeScope passBudget(kPatternPassBudget);
  const size_t n = query.size();
  for (const auto& [name, expressions] : compiledRegexVocab_) {
    for (const regex::CompiledRegex& expression : expressions) {
      size_t p = 0;
      regex::MatchSpan match;
      // Each search sees the rest of the query as a text of its own.
      while (p <= n && expression.Search(query.substr(p), &match)) {
        const size_t start = p + match.start;
        if (match.end == match.start) {
          // An empty match makes no tag; step past it so the scan ends.
          p = start + 1;
          continue;
        }
        tags.push_back(Tag{name, WString(query.substr(start, match.end - match.start)),
                           static_cast<uint32_t>(start),
                           static_cast<int32_t>(match.end - match.start)});
        p = p + match.end;
      }
    }
  }
}

}  // namespace lumen
