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

}  // namespace lumen::cli
