/*
 * Runs a query through the engine with a trace and again through ProcessQueryWith, keeping both
 * answers for comparison. The candidate list is then rebuilt from the trace by walking its
 * attempts, and the winner is picked from the rebuilt scores.
 */
#include "explain/Explanation.h"

#include "common/Utf8.h"
#include "engine/QueryPipeline.h"

namespace lumen::cli {

std::string FailedStage(int32_t errorCode) {
  switch (errorCode) {
    case 0: return "";
    case 1: return "the engine has no tagger";
    case 2: return "the engine has no parser";
    case -1: return "the tagger failed";
    case -2: return "the regex parser failed";
    case -3: return "the ranker failed";
    default: return "the pipeline failed";
  }
}

Explanation Explain(const NluEngine& engine, const std::string& query) {
  Explanation out;
  out.query = query;
  out.version = engine.version;
  out.cap = engine.parser ? engine.parser->maxCombinations() : 0;

  int32_t errorCode = 0;
  const IntentResult answer = engine.Process(query.c_str(), errorCode, &out.trace);
  out.answer = ToNluResult(answer);
  // The pipeline exactly as Process runs it, without a trace: explain
  // shows this answer only when the two agree.
  out.processAnswer = ProcessQueryWith(&engine, query);

  // Candidates come in the order of the attempts whose rule matched.
  const QueryTrace& trace = out.trace;
  std::vector<CandidateScore> scores;
  size_t next = 0;
  for (const QueryTrace::Attempt& attempt : trace.attempts) {
    // A negative matchedRule means no rule matched. The second test stops the pairing when the
    // trace recorded fewer candidates than matches.
    if (attempt.matchedRule < 0 || next >= trace.candidates.size()) continue;
    ExplainedCandidate c;
    c.index = next++;
    c.intent = trace.intents[attempt.intent];
    c.combination = attempt.combination;
    // Neighbouring offsets bound a combination's items: with offsets 0, 2, 5, combination 1 owns
    // items 2 to 4 and so has three slots.
    for (uint32_t i = trace.combinationOffsets[c.combination];
         i < trace.combinationOffsets[c.combination + 1]; ++i) {
      c.coverage += trace.sortedTags[trace.combinationItems[i]].length;
      ++c.slotCount;
    }
    c.ruleIndex = static_cast<size_t>(attempt.matchedRule);
    const auto intent = engine.parser->intents().find(c.intent);
    // Without this lookup succeeding, the rule text stays empty but the candidate is kept.
    if (intent != engine.parser->intents().end() &&
        c.ruleIndex < intent->second.regexRules.size()) {
      c.rule = WideToUtf8(intent->second.regexRules[c.ruleIndex]);
    }
    scores.push_back(CandidateScore{c.coverage, c.slotCount});
    out.candidates.push_back(std::move(c));
  }
  // A failed run has no winner, even if candidates were found.
  if (trace.errorCode == 0 && !scores.empty()) out.winner = Ranker::Best(scores);
  return out;
}

}  // namespace lumen::cli
