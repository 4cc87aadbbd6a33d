#include "ranker/Ranker.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "common/Log.h"
#include "common/Utf8.h"

namespace lumen {

namespace {

IntentResult Fallback(WString query) {
  IntentResult result;
  result.intent = "unknown";
  result.query = std::move(query);
  return result;
}

}  // namespace

double Ranker::Score(int64_t coverage, size_t length) {
  if (length == 0 || coverage <= 0) return 0;
  const double share = std::min(1.0, static_cast<double>(coverage) / static_cast<double>(length));
  return std::round(share * 10000) / 10000;
}

size_t Ranker::Best(const std::vector<CandidateScore>& scores) {
  // The first of the best: candidates equal in coverage and slot count keep
  // the parser's order.
  size_t best = 0;
  for (size_t i = 1; i < scores.size(); ++i) {
    if (RanksBefore(scores[i], scores[best])) best = i;
  }
  return best;
}

std::optional<size_t> Ranker::Choose(const ParsedQuery& parsed, int32_t& errorCode) const {
  try {
    if (parsed.candidates.empty()) return std::nullopt;
    std::vector<CandidateScore> scores;
    scores.reserve(parsed.candidates.size());
    for (const ParsedCandidate& c : parsed.candidates) {
      int64_t coverage = 0;
      const uint32_t* first = parsed.combinations.begin(c.combination);
      const uint32_t* last = parsed.combinations.end(c.combination);
      for (const uint32_t* it = first; it != last; ++it) coverage += parsed.tags[*it].length;
      scores.push_back(CandidateScore{coverage, static_cast<size_t>(last - first)});
    }
    return Best(scores);
  } catch (const std::exception&) {
    LogErrorLine("ranker process exception!");
    errorCode = -3;
    return std::nullopt;
  }
}

IntentResult Ranker::Process(const char* query, const std::vector<IntentResult>& candidates,
                             int32_t& errorCode) const {
  try {
    WString wide = Utf8ToWide(query);
    if (candidates.empty()) return Fallback(std::move(wide));
    std::vector<CandidateScore> scores;
    scores.reserve(candidates.size());
    for (const IntentResult& candidate : candidates) {
      int64_t coverage = 0;
      for (const Tag& t : candidate.slots) coverage += t.length;
      scores.push_back(CandidateScore{coverage, candidate.slots.size()});
    }
    return candidates[Best(scores)];
  } catch (const std::exception&) {
    LogErrorLine("ranker process exception!");
    errorCode = -3;
    try {
      return Fallback(Utf8ToWide(query));
    } catch (const std::exception&) {
      return Fallback(WString());
    }
  }
}

}  // namespace lumen
