#include "eval/ReportFormat.h"

#include "output/JsonWriter.h"
#include "output/TextTable.h"

namespace lumen::cli {

namespace {

std::string Count(size_t part, size_t whole) {
  return std::to_string(part) + "/" + std::to_string(whole);
}

std::string SpellSlots(const std::vector<SlotPair>& slots) {
  if (slots.empty()) return "(no slots)";
  std::string out;
  for (const auto& [key, value] : slots) {
    if (!out.empty()) out += ", ";
    out += key + "=" + value;
  }
  return out;
}

std::string SpellIntent(const std::string& intent) {
  return intent.empty() ? "(no answer)" : intent;
}

void WriteSlots(JsonWriter& json, const std::vector<SlotPair>& slots) {
  json.BeginArray();
  for (const auto& [key, value] : slots) {
    json.BeginObject().Key("key").String(key).Key("value").String(value).EndObject();
  }
  json.EndArray();
}

void AppendPerSlot(std::string& out, const EvalReport& report) {
  if (report.perSlot.empty()) return;
  out += "\nper slot:\n";
  TextTable table({"slot", "expected", "given", "correct", "precision", "recall", "F1"},
                  {TextTable::Align::kLeft, TextTable::Align::kRight, TextTable::Align::kRight,
                   TextTable::Align::kRight, TextTable::Align::kRight, TextTable::Align::kRight,
                   TextTable::Align::kRight});
  for (const SlotRow& row : report.perSlot) {
    const SlotCounts& c = row.counts;
    table.AddRow({ValidUtf8(row.key), std::to_string(c.expected), std::to_string(c.given),
                  std::to_string(c.truePositives), FormatPercent(c.precision()),
                  FormatPercent(c.recall()), FormatPercent(c.f1())});
  }
  out += table.Render("  ");
}

void AppendCauses(std::string& out, const EvalReport& report) {
  if (report.failureCauses.empty()) return;
  const size_t wrong = report.queries - report.intentCorrect;
  out += "\nwhy the intent was wrong (" + std::to_string(wrong) + " queries):\n";
  TextTable table({"cause", "queries", "share"},
                  {TextTable::Align::kLeft, TextTable::Align::kRight, TextTable::Align::kRight});
  for (const CauseRow& row : report.failureCauses) {
    table.AddRow({row.name, std::to_string(row.count),
                  FormatPercent(static_cast<double>(row.count) / static_cast<double>(wrong))});
  }
  out += table.Render("  ");
}

void AppendFailure(std::string& out, const Outcome& f) {
  const std::string where = f.test->file.empty() ? "line " : ValidUtf8(f.test->file) + ":";
  out += "  " + where + std::to_string(f.test->line) + ": " + ValidUtf8(f.test->query) + "\n";
  out += "    expected: " + ValidUtf8(f.test->intent) + "  " +
         (f.test->hasSlots ? ValidUtf8(SpellSlots(f.test->slots)) : "(slots not scored)") + "\n";
  out += "    got:      " + ValidUtf8(SpellIntent(f.got.intent)) + "  " +
         ValidUtf8(SpellSlots(f.got.slots)) + "\n";
  if (!f.missing.empty()) out += "    missing:  " + ValidUtf8(SpellSlots(f.missing)) + "\n";
  if (!f.unexpected.empty()) out += "    extra:    " + ValidUtf8(SpellSlots(f.unexpected)) + "\n";
  if (f.cause) out += "    cause:    " + f.cause->name + ": " + ValidUtf8(f.cause->detail) + "\n";
  if (f.nearest) {
    out += "    nearest:  " + ValidUtf8(f.nearest->intent) + " group " +
           std::to_string(f.nearest->group) + ": " + ValidUtf8(f.nearest->sentence) + "\n";
  }
}

void WriteCause(JsonWriter& json, const Outcome& f) {
  json.Key("cause");
  if (f.cause) {
    json.String(f.cause->name);
  } else {
    json.Null();
  }
  json.Key("cause_detail");
  if (f.cause) {
    json.String(f.cause->detail);
  } else {
    json.Null();
  }
}

void WriteCounts(JsonWriter& json, const SlotCounts& c) {
  json.Key("true_positives").Int(static_cast<int64_t>(c.truePositives));
  json.Key("given").Int(static_cast<int64_t>(c.given));
  json.Key("expected").Int(static_cast<int64_t>(c.expected));
}

}  // namespace

std::string ReportText(const EvalReport& report) {
  std::string out;
  out += "queries:          " + std::to_string(report.queries) + "\n";
  out += "intent accuracy:  " + Count(report.intentCorrect, report.queries) + "  " +
         FormatPercent(report.intentAccuracy()) + "\n";
  if (report.byKey) {
    out += "exact accuracy:   " + Count(report.exactCorrect, report.queries) + "  " +
           FormatPercent(report.exactAccuracy()) + "\n";
  }
  out += "slot precision:   " + Count(report.slots.truePositives, report.slots.given) + "  " +
         FormatPercent(report.slotPrecision()) + "\n";
  out += "slot recall:      " + Count(report.slots.truePositives, report.slots.expected) + "  " +
         FormatPercent(report.slotRecall()) + "\n";
  out += "slot F1:          " + FormatPercent(report.slotF1()) + "\n";
  out += "failed cases:     " + std::to_string(report.failed) + "\n";
  const Percentiles& l = report.latencyMicros;
  out += "latency (us):     p50 " + std::to_string(l.p50) + ", p95 " + std::to_string(l.p95) +
         ", p99 " + std::to_string(l.p99) + ", max " + std::to_string(l.max) + ", mean " +
         FormatFixed(l.mean, 1) + "\n";

  out += "\nper intent:\n";
  TextTable table({"intent", "support", "correct", "accuracy", "most common confusion"},
                  {TextTable::Align::kLeft, TextTable::Align::kRight, TextTable::Align::kRight,
                   TextTable::Align::kRight, TextTable::Align::kLeft});
  for (const IntentRow& row : report.perIntent) {
    const std::string confusion =
        row.confusionCount == 0
            ? "-"
            : SpellIntent(row.confusion) + " (" + std::to_string(row.confusionCount) + ")";
    table.AddRow(
        {row.intent, std::to_string(row.support), std::to_string(row.correct),
         FormatPercent(static_cast<double>(row.correct) / static_cast<double>(row.support)),
         confusion});
  }
  out += table.Render("  ");
  AppendPerSlot(out, report);
  AppendCauses(out, report);

  if (!report.failures.empty()) {
    out += "\nfirst " + std::to_string(report.failures.size()) + " of " +
           std::to_string(report.failed) + " failures:\n";
    for (const size_t i : report.failures) AppendFailure(out, report.outcomes[i]);
  }
  return out;
}

std::string ReportJson(const EvalReport& report) {
  JsonWriter json;
  json.BeginObject();
  json.Key("queries").Int(static_cast<int64_t>(report.queries));
  json.Key("intent_correct").Int(static_cast<int64_t>(report.intentCorrect));
  json.Key("intent_accuracy").Double(report.intentAccuracy());
  json.Key("exact_correct").Int(static_cast<int64_t>(report.exactCorrect));
  json.Key("exact_accuracy").Double(report.exactAccuracy());
  json.Key("slot_precision").Double(report.slotPrecision());
  json.Key("slot_recall").Double(report.slotRecall());
  json.Key("slot_f1").Double(report.slotF1());
  json.Key("slots").BeginObject();
  WriteCounts(json, report.slots);
  json.EndObject();
  json.Key("failed").Int(static_cast<int64_t>(report.failed));
  const Percentiles& l = report.latencyMicros;
  json.Key("latency_us").BeginObject();
  json.Key("p50").Int(l.p50).Key("p95").Int(l.p95).Key("p99").Int(l.p99);
  json.Key("max").Int(l.max).Key("mean").Double(l.mean);
  json.EndObject();

  json.Key("per_intent").BeginArray();
  for (const IntentRow& row : report.perIntent) {
    json.BeginObject();
    json.Key("intent").String(row.intent);
    json.Key("support").Int(static_cast<int64_t>(row.support));
    json.Key("correct").Int(static_cast<int64_t>(row.correct));
    json.Key("accuracy")
        .Double(static_cast<double>(row.correct) / static_cast<double>(row.support));
    json.Key("confusion");
    if (row.confusionCount == 0) {
      json.Null();
    } else {
      json.BeginObject().Key("intent").String(row.confusion);
      json.Key("count").Int(static_cast<int64_t>(row.confusionCount)).EndObject();
    }
    json.EndObject();
  }
  json.EndArray();

  json.Key("per_slot").BeginArray();
  for (const SlotRow& row : report.perSlot) {
    json.BeginObject().Key("key").String(row.key);
    json.Key("precision").Double(row.counts.precision());
    json.Key("recall").Double(row.counts.recall());
    json.Key("f1").Double(row.counts.f1());
    WriteCounts(json, row.counts);
    json.EndObject();
  }
  json.EndArray();

  json.Key("failure_causes").BeginObject();
  for (const CauseRow& row : report.failureCauses) {
    json.Key(row.name).Int(static_cast<int64_t>(row.count));
  }
  json.EndObject();

  json.Key("calibration").BeginArray();
  for (const CalibrationBand& band : report.calibration) {
    json.BeginObject().Key("min").Double(band.min).Key("max").Double(band.max);
    json.Key("count").Int(static_cast<int64_t>(band.count)).Key("accuracy");
    if (band.count == 0) {
      json.Null();
    } else {
      json.Double(static_cast<double>(band.correct) / static_cast<double>(band.count));
    }
    json.EndObject();
  }
  json.EndArray();
  json.Key("margin").BeginObject();
  for (const auto& [name, value] :
       {std::pair{"right", report.margin.right}, std::pair{"wrong", report.margin.wrong}}) {
    json.Key(name);
    if (value) {
      json.Double(*value);
    } else {
      json.Null();
    }
  }
  json.EndObject();

  json.Key("failures").BeginArray();
  for (const size_t i : report.failures) {
    const Outcome& f = report.outcomes[i];
    json.BeginObject();
    if (!f.test->file.empty()) json.Key("file").String(f.test->file);
    json.Key("line").Int(static_cast<int64_t>(f.test->line));
    json.Key("query").String(f.test->query);
    json.Key("expected").BeginObject().Key("intent").String(f.test->intent).Key("slots");
    WriteSlots(json, f.test->slots);
    json.EndObject();
    json.Key("got").BeginObject().Key("intent").String(f.got.intent).Key("slots");
    WriteSlots(json, f.got.slots);
    json.EndObject();
    json.Key("slots_scored").Bool(f.test->hasSlots);
    json.Key("missing");
    WriteSlots(json, f.missing);
    json.Key("unexpected");
    WriteSlots(json, f.unexpected);
    WriteCause(json, f);
    json.Key("nearest_template");
    if (f.nearest) {
      json.BeginObject().Key("intent").String(f.nearest->intent);
      json.Key("group").Int(static_cast<int64_t>(f.nearest->group));
      json.Key("template").String(f.nearest->sentence).EndObject();
    } else {
      json.Null();
    }
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
  return json.text();
}

}  // namespace lumen::cli
