#include "explain/ExplainFormat.h"

#include "common/Utf8.h"
#include "output/JsonWriter.h"
#include "output/ResultFormat.h"
#include "output/TextTable.h"

namespace lumen::cli {

namespace {

std::string SpellTag(const Tag& t) {
  return t.name + ":\"" + WideToUtf8(t.text) + "\"@" + std::to_string(t.start);
}

std::string SpellTags(const std::vector<Tag>& tags) {
  std::string out;
  for (const Tag& t : tags) {
    if (!out.empty()) out += " ";
    out += SpellTag(t);
  }
  return out;
}

void WriteTag(JsonWriter& json, const Tag& t) {
  json.BeginObject();
  json.Key("name").String(t.name);
  json.Key("text").String(WideToUtf8(t.text));
  json.Key("start").Int(t.start);
  json.Key("length").Int(t.length);
  json.EndObject();
}

void WriteTags(JsonWriter& json, const std::vector<Tag>& tags) {
  json.BeginArray();
  for (const Tag& t : tags) WriteTag(json, t);
  json.EndArray();
}

}  // namespace

std::string ExplanationText(const Explanation& e, bool verboseAttempts) {
  const QueryTrace& trace = e.trace;
  std::string out;
  out += "query:    " + ValidUtf8(e.query) + "\n";
  out += "engine:   configuration version " + std::to_string(e.version) + "\n";

  out += "\ntags (" + std::to_string(trace.tags.size()) + ", as the tagger found them):\n";
  if (trace.tags.empty()) {
    out += "  none: no combination can be built, so the answer is \"unknown\"\n";
  } else {
    TextTable table({"name", "text", "start", "length"},
                    {TextTable::Align::kLeft, TextTable::Align::kLeft, TextTable::Align::kRight,
                     TextTable::Align::kRight});
    for (const Tag& t : trace.tags) {
      table.AddRow({t.name, WideToUtf8(t.text), std::to_string(t.start), std::to_string(t.length)});
    }
    out += table.Render("  ");
  }

  if (!trace.combinations.empty()) {
    out += "\ncombinations (" + std::to_string(trace.combinations.size()) + ", in set order; " +
           (trace.combinationsCapped ? "the cap of " + std::to_string(e.cap) + " stopped the search"
                                     : "the cap of " + std::to_string(e.cap) + " was not reached") +
           "):\n";
    size_t a = 0;
    for (size_t c = 0; c < trace.combinations.size(); ++c) {
      out += "  #" + std::to_string(c) + "  " + ValidUtf8(SpellTags(trace.combinations[c])) + "\n";
      size_t skipped = 0;
      for (; a < trace.attempts.size() && trace.attempts[a].combination == c; ++a) {
        const QueryTrace::Attempt& attempt = trace.attempts[a];
        if (!attempt.slotsFit) {
          if (!verboseAttempts) {
            ++skipped;
            continue;
          }
          out += "      " + ValidUtf8(attempt.intent) + ": its slots do not take every tag\n";
          continue;
        }
        out += "      " + ValidUtf8(attempt.intent) + ": tagged query \"" +
               ValidUtf8(WideToUtf8(attempt.taggedQuery)) + "\": ";
        out += attempt.matchedRule < 0 ? "no rule matched\n"
                                       : "rule " + std::to_string(attempt.matchedRule) +
                                             " matched\n";
      }
      if (skipped > 0) {
        out += "      (" + std::to_string(skipped) + " intent(s) not tried: their slots do not " +
               "take every tag; --all lists them)\n";
      }
    }
  }

  out += "\ncandidates (" + std::to_string(e.candidates.size()) + "):\n";
  if (e.candidates.empty()) {
    out += "  none\n";
  } else {
    TextTable table({"#", "intent", "coverage", "slots", "combination", "rule"},
                    {TextTable::Align::kRight, TextTable::Align::kLeft, TextTable::Align::kRight,
                     TextTable::Align::kRight, TextTable::Align::kRight, TextTable::Align::kLeft});
    for (size_t i = 0; i < e.candidates.size(); ++i) {
      const ExplainedCandidate& c = e.candidates[i];
      const IntentResult& r = trace.candidates[c.index];
      table.AddRow({std::to_string(i), r.intent, std::to_string(c.coverage),
                    std::to_string(r.slots.size()), "#" + std::to_string(c.combination),
                    std::to_string(c.ruleIndex) + ": " + c.rule});
    }
    out += table.Render("  ");
  }

  out += "\n";
  if (trace.errorCode != 0) {
    out += "winner:   none: " + FailedStage(trace.errorCode) + " (error code " +
           std::to_string(trace.errorCode) + "), so the answer is the empty result\n";
  } else if (e.winner) {
    out += "winner:   candidate " + std::to_string(*e.winner) +
           " (most coverage, then fewest slots, then first)\n";
  } else {
    out += "winner:   none: no candidate, so the answer is \"unknown\"\n";
  }
  out += "answer:   " + ResultJson(e.answer) + "\n";
  return out;
}

std::string ExplanationJson(const Explanation& e) {
  const QueryTrace& trace = e.trace;
  JsonWriter json;
  json.BeginObject();
  json.Key("query").String(e.query);
  json.Key("version").Int(e.version);
  json.Key("error_code").Int(trace.errorCode);
  json.Key("tags");
  WriteTags(json, trace.tags);
  json.Key("combinations").BeginArray();
  for (const auto& combination : trace.combinations) WriteTags(json, combination);
  json.EndArray();
  json.Key("combinations_capped").Bool(trace.combinationsCapped);
  json.Key("cap").Int(e.cap);
  json.Key("attempts").BeginArray();
  for (const QueryTrace::Attempt& a : trace.attempts) {
    json.BeginObject();
    json.Key("combination").Int(static_cast<int64_t>(a.combination));
    json.Key("intent").String(a.intent);
    json.Key("slots_fit").Bool(a.slotsFit);
    json.Key("tagged_query");
    if (a.slotsFit) {
      json.String(WideToUtf8(a.taggedQuery));
    } else {
      json.Null();
    }
    json.Key("matched_rule");
    if (a.matchedRule >= 0) {
      json.Int(a.matchedRule);
    } else {
      json.Null();
    }
    json.EndObject();
  }
  json.EndArray();
  json.Key("candidates").BeginArray();
  for (const ExplainedCandidate& c : e.candidates) {
    const IntentResult& r = trace.candidates[c.index];
    json.BeginObject();
    json.Key("intent").String(r.intent);
    json.Key("coverage").Int(c.coverage);
    json.Key("slot_count").Int(static_cast<int64_t>(r.slots.size()));
    json.Key("combination").Int(static_cast<int64_t>(c.combination));
    json.Key("rule_index").Int(static_cast<int64_t>(c.ruleIndex));
    json.Key("rule").String(c.rule);
    json.Key("slots");
    WriteTags(json, r.slots);
    json.EndObject();
  }
  json.EndArray();
  json.Key("winner");
  if (e.winner) {
    json.Int(static_cast<int64_t>(*e.winner));
  } else {
    json.Null();
  }
  json.Key("answer");
  WriteResultJson(json, e.answer);
  json.EndObject();
  return json.text();
}

}  // namespace lumen::cli
