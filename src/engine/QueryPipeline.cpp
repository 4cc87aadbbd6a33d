#include "engine/QueryPipeline.h"

#include "common/Log.h"
#include "common/Utf8.h"
#include "engine/GlobalEngine.h"

namespace lumen {

NluResult ToNluResult(const IntentResult& answer) {
  NluResult result;
  result.version = answer.version;
  result.intent = answer.intent;
  result.query = WideToUtf8(answer.query);
  result.slots.reserve(answer.slots.size());
  for (size_t i = 0; i < answer.slots.size(); ++i) {
    const Tag& tag = answer.slots[i];
    NluSlot slot;
    slot.key = tag.name;
    slot.value = WideToUtf8(tag.text);
    slot.start = static_cast<int64_t>(tag.start);    // unsigned: no sign extension
    slot.length = static_cast<int64_t>(tag.length);  // signed: sign extension
    if (i < answer.slotDetails.size() && !answer.slotDetails[i].placed) {
      slot.start = -1;  // a constant or context slot: no place in the query
      slot.length = 0;
    }
    result.slots.push_back(std::move(slot));
  }
  return result;
}

std::vector<uint32_t> SlotEdits(const IntentResult& answer) {
  std::vector<uint32_t> edits(answer.slots.size(), 0);
  for (size_t i = 0; i < edits.size() && i < answer.fuzzySlots.size(); ++i) {
    edits[i] = answer.fuzzySlots[i].edits;
  }
  return edits;
}

std::string AnswerLines(const IntentResult& answer) {
  std::string lines = "result :";
  lines += answer.intent;
  for (const Tag& tag : answer.slots) {
    lines += "\nslotkey:";
    lines += tag.name;
    lines += ", slotvalue:";
    lines += WideToUtf8(tag.text);
  }
  return lines;
}

std::optional<ReferenceTime> ContextReference(const TemplateContext* context, bool* malformed) {
  if (malformed != nullptr) *malformed = false;
  if (context == nullptr) return std::nullopt;
  const auto now = context->find("now");
  if (now == context->end()) return std::nullopt;
  std::optional<ReferenceTime> reference = ReferenceTime::FromIso(now->second);
  if (!reference && malformed != nullptr) *malformed = true;
  return reference;
}

NluResult ProcessQueryWith(const NluEngine* engine, const std::string& query, int32_t* errorCode,
                           std::vector<std::optional<std::string>>* canonical,
                           const TemplateContext* context, std::optional<std::string>* response,
                           double* score, std::vector<uint32_t>* edits) {
  int32_t code = 0;
  IntentResult answer;
  if (engine == nullptr) {
    code = 1;  // no engine counts as an engine without a tagger
  } else {
    answer = engine->Process(query.c_str(), code, nullptr, context);
  }
  if (response != nullptr) *response = answer.response;
  if (score != nullptr) *score = answer.score;
  if (edits != nullptr) *edits = SlotEdits(answer);
  if (errorCode != nullptr) *errorCode = code;
  if (canonical != nullptr) {
    // The date kinds resolve against the context's "now", else the host's
    // clock.
    const std::optional<ReferenceTime> reference = ContextReference(context);
    *canonical = engine == nullptr
                     ? std::vector<std::optional<std::string>>(answer.slots.size())
                     : engine->CanonicalValues(answer, reference ? &*reference : nullptr);
  }
  // The answer's lines go out in one write: the same text as one write per
  // line, without a flush (a system call) per slot, and the lines of one
  // answer stay together when several threads answer at once.
  LogLine(AnswerLines(answer));
  return ToNluResult(answer);
}

AlternativeAnswer ProcessAlternativesWith(const NluEngine* engine, const std::string& query,
                                          size_t max, int32_t* errorCode,
                                          std::vector<AlternativeAnswer>* alternatives,
                                          const TemplateContext* context) {
  int32_t code = 0;
  IntentResult answer;
  std::vector<IntentResult> others;
  if (engine == nullptr) {
    code = 1;
  } else {
    answer = engine->ProcessAlternatives(query.c_str(), max, code, others, context);
  }
  if (errorCode != nullptr) *errorCode = code;
  const std::optional<ReferenceTime> reference = ContextReference(context);
  const auto convert = [&](const IntentResult& one) {
    AlternativeAnswer made;
    made.record = ToNluResult(one);
    made.canonical = engine == nullptr
                         ? std::vector<std::optional<std::string>>(one.slots.size())
                         : engine->CanonicalValues(one, reference ? &*reference : nullptr);
    made.response = one.response;
    made.score = one.score;
    made.edits = SlotEdits(one);
    return made;
  };
  if (alternatives != nullptr) {
    alternatives->clear();
    alternatives->reserve(others.size());
    for (const IntentResult& one : others) alternatives->push_back(convert(one));
  }
  LogLine(AnswerLines(answer));
  return convert(answer);
}

NluResult ProcessQuery(const std::string& query) {
  // One read of the global engine per query; the copy keeps it alive.
  EnginePtr engine = CurrentEngine();
  return ProcessQueryWith(engine.get(), query);
}

}  // namespace lumen
