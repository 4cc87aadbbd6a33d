#include "explain/Explanation.h"

#include "common/Utf8.h"
#include "engine/QueryPipeline.h"

namespace lumen::cli {

namespace {

bool SameSlots(const std::vector<Tag>& a, const std::vector<Tag>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].name != b[i].name || a[i].text != b[i].text || a[i].start != b[i].start ||
        a[i].length != b[i].length) {
      return false;
    }
  }
  return true;
}

}  // namespace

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
  size_t next = 0;
  for (const QueryTrace::Attempt& attempt : out.trace.attempts) {
    if (attempt.matchedRule < 0 || next >= out.trace.candidates.size()) continue;
    ExplainedCandidate c;
    c.index = next++;
    for (const Tag& t : out.trace.candidates[c.index].slots) c.coverage += t.length;
    c.combination = attempt.combination;
    c.ruleIndex = static_cast<size_t>(attempt.matchedRule);
    const auto intent = engine.parser->intents().find(attempt.intent);
    if (intent != engine.parser->intents().end() &&
        c.ruleIndex < intent->second.regexRules.size()) {
      c.rule = WideToUtf8(intent->second.regexRules[c.ruleIndex]);
    }
    out.candidates.push_back(c);
  }
  // The ranker returns a copy of its choice; of equal copies it takes the
  // first, as this search does.
  if (out.trace.errorCode == 0) {
    for (size_t i = 0; i < out.candidates.size(); ++i) {
      const IntentResult& c = out.trace.candidates[out.candidates[i].index];
      if (c.intent == answer.intent && SameSlots(c.slots, answer.slots)) {
        out.winner = i;
        break;
      }
    }
  }
  return out;
}

}  // namespace lumen::cli
