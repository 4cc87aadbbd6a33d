#include "output/ResultFormat.h"

#include <algorithm>

#include "output/TextTable.h"

namespace lumen::cli {

namespace {

const std::optional<std::string>& CanonicalAt(const SlotCanonicals& canonical, size_t i) {
  static const std::optional<std::string> kNone;
  return i < canonical.size() ? canonical[i] : kNone;
}

}  // namespace

namespace {

void WriteMembers(JsonWriter& writer, const NluResult& result, const SlotCanonicals& canonical,
                  const std::optional<std::string>& response, const double* score,
                  const SlotEditCounts& edits) {
  writer.Key("intent").String(result.intent);
  writer.Key("version").Int(result.version);
  writer.Key("query").String(result.query);
  writer.Key("slots").BeginArray();
  for (size_t i = 0; i < result.slots.size(); ++i) {
    const NluSlot& slot = result.slots[i];
    writer.BeginObject();
    writer.Key("key").String(slot.key);
    writer.Key("value").String(slot.value);
    if (const std::optional<std::string>& value = CanonicalAt(canonical, i)) {
      writer.Key("canonical").String(*value);
    }
    if (slot.start >= 0) {
      writer.Key("start").Int(slot.start);
      writer.Key("length").Int(slot.length);
    }
    if (i < edits.size() && edits[i] > 0) writer.Key("edits").Int(edits[i]);
    writer.EndObject();
  }
  writer.EndArray();
  if (score != nullptr) writer.Key("score").Double(*score);
  if (response) writer.Key("response").String(*response);
}

}  // namespace

void WriteResultJson(JsonWriter& writer, const NluResult& result, const SlotCanonicals& canonical,
                     const std::optional<std::string>& response, const SlotEditCounts& edits) {
  writer.BeginObject();
  WriteMembers(writer, result, canonical, response, nullptr, edits);
  writer.EndObject();
}

void WriteScoredResultJson(JsonWriter& writer, const ScoredResult& answer,
                           const std::vector<ScoredResult>& alternatives) {
  writer.BeginObject();
  WriteMembers(writer, answer.result, answer.canonical, answer.response, &answer.score,
               answer.edits);
  writer.Key("alternatives").BeginArray();
  for (const ScoredResult& one : alternatives) {
    writer.BeginObject();
    WriteMembers(writer, one.result, one.canonical, one.response, &one.score, one.edits);
    writer.EndObject();
  }
  writer.EndArray();
  writer.EndObject();
}

std::string ResultJson(const NluResult& result, const SlotCanonicals& canonical,
                       const std::optional<std::string>& response, const SlotEditCounts& edits) {
  JsonWriter writer;
  WriteResultJson(writer, result, canonical, response, edits);
  return writer.text();
}

std::string ResultText(const NluResult& result, const std::string& askedQuery,
                       const SlotCanonicals& canonical) {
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
  using Align = TextTable::Align;
  TextTable table =
      anyCanonical
          ? TextTable({"key", "value", "canonical", "start", "length"},
                      {Align::kLeft, Align::kLeft, Align::kLeft, Align::kRight, Align::kRight})
          : TextTable({"key", "value", "start", "length"},
                      {Align::kLeft, Align::kLeft, Align::kRight, Align::kRight});
  for (size_t i = 0; i < result.slots.size(); ++i) {
    const NluSlot& slot = result.slots[i];
    std::vector<std::string> row{slot.key, slot.value};
    if (anyCanonical) row.push_back(CanonicalAt(canonical, i).value_or(""));
    row.push_back(slot.start >= 0 ? std::to_string(slot.start) : "-");
    row.push_back(slot.start >= 0 ? std::to_string(slot.length) : "-");
    table.AddRow(std::move(row));
  }
  out += "slots:\n";
  out += table.Render("  ");
  return out;
}

std::string ScoredResultText(const ScoredResult& answer,
                             const std::vector<ScoredResult>& alternatives,
                             const std::string& askedQuery) {
  std::string out = ResultText(answer.result, askedQuery, answer.canonical);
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

const char* StageName(int32_t errorCode) {
  switch (errorCode) {
    case -1: return "tagger";
    case -2: return "parser";
    case -3: return "ranker";
    default: return "engine";
  }
}

std::string FailedResultJson(int32_t errorCode, const std::string& askedQuery) {
  JsonWriter writer;
  writer.BeginObject();
  writer.Key("intent").String("");
  writer.Key("version").Int(0);
  writer.Key("query").String(askedQuery);
  writer.Key("slots").BeginArray();
  writer.EndArray();
  writer.Key("error").BeginObject();
  writer.Key("code").Int(errorCode);
  writer.Key("stage").String(StageName(errorCode));
  writer.EndObject();
  writer.EndObject();
  return writer.text();
}

std::string FailedResultText(int32_t errorCode, const std::string& askedQuery) {
  return "query:   " + ValidUtf8(askedQuery) + "\nintent:  (no answer: the " +
         StageName(errorCode) + " failed, error code " + std::to_string(errorCode) + ")\n";
}

}  // namespace lumen::cli
