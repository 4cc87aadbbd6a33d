#include "eval/JUnitReport.h"

#include <cstdio>

#include "output/JsonWriter.h"
#include "output/TextTable.h"

namespace lumen::cli {

namespace {

std::string Hex4(unsigned value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "\\u%04x", value);
  return buffer;
}

std::string SpellSlots(const std::vector<SlotPair>& slots) {
  std::string out;
  for (const auto& [key, value] : slots) out += (out.empty() ? "" : ", ") + key + "=" + value;
  return out.empty() ? "(no slots)" : out;
}

std::string Seconds(int64_t micros) { return FormatFixed(static_cast<double>(micros) / 1e6, 6); }

std::string FailureText(const Outcome& o) {
  std::string text = "expected: " + o.test->intent;
  if (o.test->hasSlots) text += "  " + SpellSlots(o.test->slots);
  text += "\ngot:      " + (o.got.intent.empty() ? std::string("(no answer)") : o.got.intent) +
          "  " + SpellSlots(o.got.slots) + "\n";
  if (!o.missing.empty()) text += "missing:  " + SpellSlots(o.missing) + "\n";
  if (!o.unexpected.empty()) text += "extra:    " + SpellSlots(o.unexpected) + "\n";
  if (o.cause) text += "cause:    " + o.cause->name + ": " + o.cause->detail + "\n";
  return text;
}

}  // namespace

std::string XmlEscape(std::string_view text) {
  const std::string valid = ValidUtf8(text);
  std::string out;
  out.reserve(valid.size());
  for (size_t i = 0; i < valid.size(); ++i) {
    const auto c = static_cast<unsigned char>(valid[i]);
    switch (c) {
      case '&': out += "&amp;"; continue;
      case '<': out += "&lt;"; continue;
      case '>': out += "&gt;"; continue;
      case '"': out += "&quot;"; continue;
      case '\'': out += "&apos;"; continue;
      case '\t': out += "&#9;"; continue;
      case '\n': out += "&#10;"; continue;
      case '\r': out += "&#13;"; continue;
      default: break;
    }
    if (c < 0x20) {
      out += Hex4(c);
    } else if (c == 0xEF && i + 2 < valid.size() &&
               static_cast<unsigned char>(valid[i + 1]) == 0xBF &&
               (static_cast<unsigned char>(valid[i + 2]) & 0xFEu) == 0xBE) {
      out += Hex4(0xFFFEu | (static_cast<unsigned char>(valid[i + 2]) & 1u));  // U+FFFE, U+FFFF
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string JUnitXml(const EvalReport& report, const std::string& suiteName) {
  int64_t total = 0;
  for (const Outcome& o : report.outcomes) total += o.latencyMicros;
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  const std::string counts = " tests=\"" + std::to_string(report.queries) + "\" failures=\"" +
                             std::to_string(report.failed) + "\" errors=\"0\" time=\"" +
                             Seconds(total) + "\"";
  xml += "<testsuites" + counts + ">\n";
  xml += "  <testsuite name=\"" + XmlEscape(suiteName) + "\"" + counts + ">\n";
  for (const Outcome& o : report.outcomes) {
    xml += "    <testcase name=\"" + XmlEscape(o.test->query) + "\" classname=\"" +
           XmlEscape(o.test->intent) + "\" time=\"" + Seconds(o.latencyMicros) + "\"";
    if (!o.failed) {
      xml += "/>\n";
      continue;
    }
    const std::string type = o.cause ? o.cause->name : (o.intentRight ? "slots" : "intent");
    const std::string message =
        o.intentRight ? "the slots differ"
                      : "expected " + o.test->intent + ", got " +
                            (o.got.intent.empty() ? std::string("(no answer)") : o.got.intent);
    xml += ">\n      <failure type=\"" + XmlEscape(type) + "\" message=\"" + XmlEscape(message) +
           "\">" + XmlEscape(FailureText(o)) + "</failure>\n    </testcase>\n";
  }
  xml += "  </testsuite>\n</testsuites>\n";
  return xml;
}

}  // namespace lumen::cli
