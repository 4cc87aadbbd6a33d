#include "ranker/Ranker.h"

#include <algorithm>
#include <exception>

#include "common/Log.h"
#include "common/Utf8.h"

namespace lumen {

namespace {

struct RankKey {
  int32_t slotCount;
  int32_t coverage;
  uint32_t index;
};

IntentResult Fallback(WString query) {
  IntentResult result;
  result.intent = "unknown";
  result.query = std::move(query);
  return result;
}

}  // namespace

IntentResult Ranker::Process(const char* query, const std::vector<IntentResult>& candidates,
                             int32_t& errorCode) const {
  try {
    WString wide = Utf8ToWide(query);
    if (candidates.empty()) return Fallback(std::move(wide));
    std::vector<RankKey> keys;
    keys.reserve(candidates.size());
    for (size_t i = 0; i < candidates.size(); ++i) {
      const auto& slots = candidates[i].slots;
      int32_t coverage = 0;
      for (const Tag& t : slots) coverage += t.length;
      keys.push_back(RankKey{static_cast<int32_t>(slots.size()), coverage,
                             static_cast<uint32_t>(i)});
    }
    // Stable: candidates equal in coverage and slot count keep the parser's
    // order, however many there are.
    std::stable_sort(keys.begin(), keys.end(), [](const RankKey& a, const RankKey& b) {
      if (a.coverage != b.coverage) return a.coverage > b.coverage;
      return a.slotCount < b.slotCount;
    });
    return candidates[keys.front().index];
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
