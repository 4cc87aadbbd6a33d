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

void WriteResultJson(JsonWriter& writer, const NluResult& result, const SlotCanonicals& canonical,
                     const std::optional<std::string>& response) {
  writer.BeginObject();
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
    writer.EndObject();
  }
  writer.EndArray();
  if (response) writer.Key("response").String(*response);
  writer.EndObject();
}

std::string ResultJson(const NluResult& result, const SlotCanonicals& canonical,
                       const std::optional<std::string>& response) {
  JsonWriter writer;
  WriteResultJson(writer, result, canonical, response);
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
