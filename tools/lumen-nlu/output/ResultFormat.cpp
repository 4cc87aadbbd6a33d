#include "output/ResultFormat.h"

#include "output/TextTable.h"

namespace lumen::cli {

void WriteResultJson(JsonWriter& writer, const NluResult& result) {
  writer.BeginObject();
  writer.Key("intent").String(result.intent);
  writer.Key("version").Int(result.version);
  writer.Key("query").String(result.query);
  writer.Key("slots").BeginArray();
  for (const NluSlot& slot : result.slots) {
    writer.BeginObject();
    writer.Key("key").String(slot.key);
    writer.Key("value").String(slot.value);
    writer.Key("start").Int(slot.start);
    writer.Key("length").Int(slot.length);
    writer.EndObject();
  }
  writer.EndArray();
  writer.EndObject();
}

std::string ResultJson(const NluResult& result) {
  JsonWriter writer;
  WriteResultJson(writer, result);
  return writer.text();
}

std::string ResultText(const NluResult& result, const std::string& askedQuery) {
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
  TextTable table({"key", "value", "start", "length"},
                  {TextTable::Align::kLeft, TextTable::Align::kLeft, TextTable::Align::kRight,
                   TextTable::Align::kRight});
  for (const NluSlot& slot : result.slots) {
    table.AddRow({slot.key, slot.value, std::to_string(slot.start), std::to_string(slot.length)});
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
