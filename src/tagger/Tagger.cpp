#include "tagger/Tagger.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <tuple>

#include "common/Log.h"
#include "common/UnicodeProperties.h"
#include "common/Utf8.h"
#include "regex/BuildBudget.h"
#include "regex/Translate.h"
#include "tagger/TagLimit.h"
#include "tagger/VariableExpansion.h"
#include "values/ValueStretches.h"

namespace lumen {

namespace {

// All the pattern searches of one query together; past it the query fails
// with the tagger's error.
constexpr std::chrono::milliseconds kPatternPassBudget{500};

}  // namespace

bool Tagger::Init(const VocabMap& vocabMap, RegexVocabMap regexVocabMap,
                  VariableList variableEntrys, const MatchOptions& options,
                  const ValueKindMap& builtins) {
  wholeWords_ = options.wholeWords;
  fuzzy_ = options.fuzzy;
  caseMatching_ =
      options.caseInsensitive ? regex::CaseMatching::kFolded : regex::CaseMatching::kExact;
  patternFilter_ = PatternFilter(caseMatching_);
  regexVocabMap_ = std::move(regexVocabMap);
  for (const auto& [name, words] : vocabMap) {
    uint32_t longest = 0;
    for (WStringView w : words)
      longest = std::max<uint32_t>(longest, static_cast<uint32_t>(w.size()));
    vocabMaxLength_.emplace(name, longest);
  }
  vocabIndex_ = VocabularyIndex(vocabMap, caseMatching_, options.collapseWhitespace);
  BuildTagNames(builtins);
  LogLine("3333333333333333333333333");

  // The pattern texts are needed only until they are compiled (a
  // configuration's expanded texts may hold millions of characters); the
  // tagger keeps the compiled forms alone.
  RegexVocabMap patternTexts = std::move(regexVocabMap_);
  regexVocabMap_.clear();
  if (!ExpandRegexVocab(patternTexts, std::move(variableEntrys))) return false;

  bool allCompiled = true;
  for (const auto& [name, patterns] : patternTexts) {
    std::vector<regex::CompiledRegex> compiled;
    compiled.reserve(patterns.size());
    for (const WString& pattern : patterns) {
      const std::string logged = PatternForLog(pattern);
      LogLine("pattern:" + logged);
      try {
        {
          const regex::BuildBudget budget(regex::BuildShare(pattern.size()));
          compiled.push_back(regex::CompiledRegex::CompileEcmaScript(pattern, caseMatching_));
        }
        AddToFilter(pattern);
      } catch (const regex::RegexError& e) {
        // A bad pattern is left out; the vocabulary's other patterns and
        // every other vocabulary still tag.
        LogErrorLine("tagger: pattern of regex vocabulary \"" + name + "\" left out: \"" + logged +
                     "\": " + e.what());
        allCompiled = false;
      }
    }
    compiledRegexVocab_.emplace(name, std::move(compiled));
  }
  patternFilter_.Build();
  return allCompiled;
}

void Tagger::AddToFilter(WStringView pattern) {
  try {
    const regex::BuildBudget budget(regex::BuildShare(pattern.size()));
    const regex::RuleSummary summary = regex::SummarizeEcmaScript(pattern, caseMatching_);
    patternFilter_.Add(&summary);
  } catch (const regex::RegexError&) {
    // It compiled, so this happens only past the build budget; searched
    // everywhere then.
    patternFilter_.Add(nullptr);
  }
}

bool Tagger::ExpandRegexVocab(RegexVocabMap& regexVocabMap, VariableList variableEntrys) {
  // One budget for the whole configuration: a cap per text would still let
  // many texts near the cap add up.
  size_t budget = kMaxExpandedText;
  // The one line of a refused expansion: what and why.
  auto refuse = [](const std::string& what, const Expansion& e, const char* unknownTail) {
    std::string why = "it is empty";
    if (e.failure == Expansion::Failure::kUnknownVariable) {
      why = "it names \"" + PatternForLog(e.unknownName) + "\", " + unknownTail;
    } else if (e.failure == Expansion::Failure::kOverCap) {
      why = "the variables and patterns of the configuration would expand to more than " +
            std::to_string(kMaxExpandedText) + " characters";
    }
    LogErrorLine("tagger: " + what + " does not expand: " + why +
                 "; no pattern of any regex vocabulary is compiled");
  };
  VariableTable variables;
  for (VariableEntry& entry : variableEntrys) {
    Expansion value = ExpandVariables(std::move(entry.value), variables, budget);
    if (value.text.empty()) {
      refuse("variable \"" + entry.key + "\"", value, "no variable defined before it");
      return false;
    }
    // The first entry of a key wins.
    variables.emplace(std::move(entry.key), std::move(value.text));
  }
  for (auto& [name, patterns] : regexVocabMap) {
    for (WString& pattern : patterns) {
      Expansion expanded = ExpandVariables(pattern, variables, budget);
      LogLine("new regex:" + PatternForLog(expanded.text));
      if (expanded.text.empty()) {
        refuse("pattern \"" + PatternForLog(pattern) + "\" of regex vocabulary \"" + name + "\"",
               expanded, "no variable");
        return false;
      }
      pattern = std::move(expanded.text);
    }
  }
  return true;
}

void Tagger::BuildTagNames(const ValueKindMap& builtins) {
  tagNames_ = vocabIndex_.names();
  for (const auto& [name, patterns] : regexVocabMap_) tagNames_.push_back(name);
  for (const auto& [name, kind] : builtins) tagNames_.push_back(name);
  std::sort(tagNames_.begin(), tagNames_.end());
  tagNames_.erase(std::unique(tagNames_.begin(), tagNames_.end()), tagNames_.end());
  vocabNameIds_.clear();
  for (const std::string& name : vocabIndex_.names()) vocabNameIds_.push_back(NameId(name));
  builtins_.clear();
  builtinKinds_.clear();
  for (const auto& [name, kind] : builtins) {
    auto k = std::find(builtinKinds_.begin(), builtinKinds_.end(), kind);
    if (k == builtinKinds_.end()) k = builtinKinds_.insert(k, kind);
    builtins_.emplace_back(NameId(name), static_cast<uint32_t>(k - builtinKinds_.begin()));
  }
}

uint32_t Tagger::NameId(const std::string& name) const {
  return static_cast<uint32_t>(std::lower_bound(tagNames_.begin(), tagNames_.end(), name) -
                               tagNames_.begin());
}

std::optional<QueryTags> Tagger::Find(const char* query, QueryBudget& budget,
                                      int32_t& errorCode) const {
  try {
    QueryTags found;
    found.query = Utf8ToWide(query);
    TagVocab(found.query, found.tags, budget);
    TagRegexVocab(found.query, found.tags, budget);
    TagBuiltins(found.query, found.tags, budget);
    return found;
  } catch (const std::exception&) {
    LogErrorLine("tagger process exception!");
    errorCode = -1;
    return std::nullopt;
  }
}

std::optional<std::vector<FuzzyTag>> Tagger::FindFuzzy(WStringView query,
                                                       const std::vector<TagSpan>& tags,
                                                       QueryBudget& budget,
                                                       int32_t& errorCode) const {
  if (!fuzzy_.on()) return std::vector<FuzzyTag>{};
  try {
    thread_local std::vector<uint8_t> edges;
    thread_local std::vector<VocabularyIndex::FuzzyHit> hits;
    struct Trim {
      ~Trim() {
        if (edges.capacity() > (size_t{1} << 16)) std::vector<uint8_t>().swap(edges);
        if (hits.capacity() > (size_t{1} << 12))
          std::vector<VocabularyIndex::FuzzyHit>().swap(hits);
      }
    } trim;
    hits.clear();
    budget.Charge(query.size() + 1);
    WordEdges(query, edges);
    const size_t room = kMaxTagsPerQuery > tags.size() ? kMaxTagsPerQuery - tags.size() : 0;
    vocabIndex_.FuzzyTag(query, edges.data(), fuzzy_.maxEdits, fuzzy_.minWordLength, room, hits,
                         budget);
    std::vector<FuzzyTag> out;
    if (hits.empty()) return out;
    // A stretch the same name tags exactly keeps its exact tag alone.
    std::vector<TagSpan> exact(tags);
    budget.Charge(exact.size() + hits.size());
    const auto key = [](const TagSpan& t) { return std::tuple(t.name, t.start, t.length); };
    std::sort(exact.begin(), exact.end(),
              [&](const TagSpan& a, const TagSpan& b) { return key(a) < key(b); });
    for (VocabularyIndex::FuzzyHit& h : hits) {
      const TagSpan span{vocabNameIds_[h.vocab], h.start, static_cast<int32_t>(h.length)};
      const auto it =
          std::lower_bound(exact.begin(), exact.end(), span,
                           [&](const TagSpan& a, const TagSpan& b) { return key(a) < key(b); });
      if (it != exact.end() && key(*it) == key(span)) continue;
      out.push_back(FuzzyTag{span, h.edits, std::move(h.word)});
    }
    return out;
  } catch (const std::exception&) {
    LogErrorLine("tagger process exception!");
    errorCode = -1;
    return std::nullopt;
  }
}

std::optional<IntentResult> Tagger::Process(const char* query, int32_t& errorCode) const {
  QueryBudget budget;
  std::optional<QueryTags> found = Find(query, budget, errorCode);
  if (!found) return std::nullopt;
  try {
    IntentResult result;
    result.slots.reserve(found->tags.size());
    for (const TagSpan& t : found->tags) {
      result.slots.push_back(Tag{tagNames_[t.name],
                                 found->query.substr(t.start, static_cast<size_t>(t.length)),
                                 t.start, t.length});
    }
    return result;
  } catch (const std::exception&) {
    LogErrorLine("tagger process exception!");
    errorCode = -1;
    return std::nullopt;
  }
}

void Tagger::TagVocab(WStringView query, std::vector<TagSpan>& tags, QueryBudget& budget) const {
  if (!wholeWords_) {
    vocabIndex_.Tag(query, vocabNameIds_, kMaxTagsPerQuery, tags, budget);
    return;
  }
  thread_local std::vector<uint8_t> edges;
  struct Trim {
    ~Trim() {
      if (edges.capacity() > (size_t{1} << 16)) std::vector<uint8_t>().swap(edges);
    }
  } trim;
  budget.Charge(query.size() + 1);
  WordEdges(query, edges);
  vocabIndex_.Tag(query, vocabNameIds_, kMaxTagsPerQuery, tags, budget, edges.data());
}

void Tagger::TagRegexVocab(WStringView query, std::vector<TagSpan>& tags,
                           QueryBudget& budget) const {
  // Each search has its own time budget; this bounds the whole pass too, so
  // a query cannot chain many searches that each stay just under theirs.
  const regex::SearchTimeScope passBudget(kPatternPassBudget);
  // Where each pattern may still match: a search from ends[k] on would find
  // nothing, so the loop stops there as it would after that search.
  thread_local std::vector<size_t> reach;
  thread_local std::vector<size_t> ends;
  patternFilter_.SearchEnds(query, reach, ends);
  size_t k = 0;
  for (const auto& [name, expressions] : compiledRegexVocab_) {
    const uint32_t nameId = NameId(name);
    for (const regex::CompiledRegex& expression : expressions) {
      const size_t end = ends[k++];
      size_t p = 0;
      regex::MatchSpan match;
      // Each search sees the rest of the query as a text of its own.
      while (p < end && expression.Search(query.substr(p), &match)) {
        budget.Charge(1);
        const size_t start = p + match.start;
        if (match.end == match.start) {
          // An empty match makes no tag; step past it so the scan ends.
          p = start + 1;
          continue;
        }
        if (tags.size() == kMaxTagsPerQuery) throw TagLimitError();
        tags.push_back(TagSpan{nameId, static_cast<uint32_t>(start),
                               static_cast<int32_t>(match.end - match.start)});
        p = p + match.end;
      }
    }
  }
}

void Tagger::TagBuiltins(WStringView query, std::vector<TagSpan>& tags, QueryBudget& budget) const {
  if (builtins_.empty()) return;
  // Names of one kind share one reading of the query.
  thread_local std::vector<std::vector<ValueStretch>> found;
  found.resize(builtinKinds_.size());
  for (size_t k = 0; k < builtinKinds_.size(); ++k) {
    found[k].clear();
    FindValueStretches(query, builtinKinds_[k], budget, found[k]);
  }
  struct Trim {
    ~Trim() {
      for (auto& f : found) {
        if (f.capacity() > (size_t{1} << 16)) std::vector<ValueStretch>().swap(f);
      }
    }
  } trim;
  for (const auto& [nameId, kind] : builtins_) {
    for (const ValueStretch& s : found[kind]) {
      if (tags.size() == kMaxTagsPerQuery) throw TagLimitError();
      tags.push_back(TagSpan{nameId, s.start, static_cast<int32_t>(s.length)});
    }
  }
}

}  // namespace lumen
