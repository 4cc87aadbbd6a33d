#include "output/ResultFormat.h"

#include <algorithm>

#include "output/TextTable.h"
#include "support/AnswerJson.h"

namespace lumen::cli {

namespace {

const std::optional<std::string>& CanonicalAt(const SlotCanonicals& canonical, size_t i) {
  static const std::optional<std::string> kNone;
  return i < canonical.size() ? canonical[i] : kNone;
}

}  // namespace

namespace {

// An answer's slots as support/AnswerJson.h writes them.
std::vector<answer::Slot> Slots(const NluResult& result, const SlotCanonicals& canonical,
                                const SlotEditCounts& edits) {
  std::vector<answer::Slot> slots;
  slots.reserve(result.slots.size());
  for (size_t i = 0; i < result.slots.size(); ++i) {
    const NluSlot& slot = result.slots[i];
    const std::optional<std::string>& value = CanonicalAt(canonical, i);
    slots.push_back(answer::Slot{slot.key, slot.value,
                                 value ? std::optional<std::string_view>(*value) : std::nullopt,
                                 slot.start, slot.length, i < edits.size() ? edits[i] : 0});
  }
  return slots;
}

answer::Answer View(const NluResult& result, std::span<const answer::Slot> slots,
                    const std::optional<std::string>& response, std::optional<double> score) {
  answer::Answer a;
  a.intent = result.intent;
  a.version = result.version;
  a.query = result.query;
  a.slots = slots;
  a.score = score;
  if (response) a.response = *response;
  return a;
}

}  // namespace

void WriteResultJson(JsonWriter& writer, const NluResult& result, const SlotCanonicals& canonical,
                     const std::optional<std::string>& response, const SlotEditCounts& edits) {
  writer.Raw(ResultJson(result, canonical, response, edits));
}

void WriteScoredResultJson(JsonWriter& writer, const ScoredResult& scored,
                           const std::vector<ScoredResult>& alternatives) {
  std::vector<std::vector<answer::Slot>> slots;
  slots.reserve(alternatives.size());
  std::vector<answer::Answer> others;
  others.reserve(alternatives.size());
  for (const ScoredResult& one : alternatives) {
    slots.push_back(Slots(one.result, one.canonical, one.edits));
    others.push_back(View(one.result, slots.back(), one.response, one.score));
  }
  const std::vector<answer::Slot> own = Slots(scored.result, scored.canonical, scored.edits);
  answer::Answer a = View(scored.result, own, scored.response, scored.score);
  a.hasAlternatives = true;
  a.alternatives = others;
  std::string out;
  answer::AppendAnswerJson(out, a);
  writer.Raw(out);
}

std::string ResultJson(const NluResult& result, const SlotCanonicals& canonical,
                       const std::optional<std::string>& response, const SlotEditCounts& edits) {
  const std::vector<answer::Slot> slots = Slots(result, canonical, edits);
  std::string out;
  answer::AppendAnswerJson(out, View(result, slots, response, std::nullopt));
  return out;
}

std::string ResultText(const NluResult& result, const std::string& askedQuery,
                       const SlotCanonicals& canonical, const SlotEditCounts& edits) {
  std::string out = "query:   " + ValidUtf8(askedQuery) + "\n";
  if (result.intent.empty()) {
    // The engine answers a failed query with the empty result; the stage
    // that failed has said why on the standard error stream.
    out += "intent:  (no answer: the engine could not process this query)\n";
    return out;
  }
  out += "intent:  " + ValidUtf8(result.intent) + "  (version " + std::to_string(result.version) +
         ")\n";
  if (result.slots.empty()) {
    out += "slots:   none\n";
    return out;
  }
  const size_t shown = std::min(canonical.size(), result.slots.size());
  const bool anyCanonical = std::any_of(canonical.begin(), canonical.begin() + shown,
                                        [](const auto& value) { return value.has_value(); });
  const bool anyEdits = std::any_of(edits.begin(), edits.end(), [](uint32_t e) { return e > 0; });
  using Align = TextTable::Align;
  std::vector<std::string> header{"key", "value"};
  std::vector<Align> align{Align::kLeft, Align::kLeft};
  if (anyCanonical) {
    header.push_back("canonical");
    align.push_back(Align::kLeft);
  }
  header.insert(header.end(), {"start", "length"});
  align.insert(align.end(), {Align::kRight, Align::kRight});
  if (anyEdits) {
    header.push_back("edits");
    align.push_back(Align::kRight);
  }
  TextTable table(header, align);
  for (size_t i = 0; i < result.slots.size(); ++i) {
    const NluSlot& slot = result.slots[i];
    std::vector<std::string> row{slot.key, slot.value};
    if (anyCanonical) row.push_back(CanonicalAt(canonical, i).value_or(""));
    row.push_back(slot.start >= 0 ? std::to_string(slot.start) : "-");
    row.push_back(slot.start >= 0 ? std::to_string(slot.length) : "-");
    if (anyEdits) row.push_back(i < edits.size() && edits[i] > 0 ? std::to_string(edits[i]) : "");
    table.AddRow(std::move(row));
  }
  out += "slots:\n";
  out += table.Render("  ");
  return out;
}

std::string ScoredResultText(const ScoredResult& answer,
                             const std::vector<ScoredResult>& alternatives,
                             const std::string& askedQuery) {
  std::string out = ResultText(answer.result, askedQuery, answer.canonical, answer.edits);
  JsonWriter score;
  score.Double(answer.score);
  out += "score:   " + score.text() + "\n";
  if (alternatives.empty()) return out;
  out += "alternatives:\n";
  for (size_t i = 0; i < alternatives.size(); ++i) {
    const ScoredResult& one = alternatives[i];
    JsonWriter s;
    s.Double(one.score);
    out += "  " + std::to_string(i + 1) + ". " + ValidUtf8(one.result.intent) + "  (score " +
           s.text() + ")";
    for (const NluSlot& slot : one.result.slots) {
      out += "  " + ValidUtf8(slot.key) + "=" + ValidUtf8(slot.value);
    }
    out += "\n";
  }
  return out;
}

const char* StageName(int32_t errorCode) { return answer::StageName(errorCode); }

std::string FailedResultJson(int32_t errorCode, const std::string& askedQuery) {
  answer::Answer a;
  a.query = askedQuery;
  a.errorCode = errorCode;
  std::string out;
  answer::AppendAnswerJson(out, a);
  return out;
}

std::string FailedResultText(int32_t errorCode, const std::string& askedQuery) {
  return "query:   " + ValidUtf8(askedQuery) + "\nintent:  (no answer: the " +
         StageName(errorCode) + " failed, error code " + std::to_string(errorCode) + ")\n";
}

}  // namespace lumen::cli
