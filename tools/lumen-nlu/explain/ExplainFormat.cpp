#include "explain/ExplainFormat.h"

#include <algorithm>

#include "common/Utf8.h"
#include "output/JsonWriter.h"
#include "output/ResultFormat.h"
#include "output/TextTable.h"

namespace lumen::cli {

namespace {

std::string TagName(const QueryTrace& trace, const TagSpan& t) { return trace.tagNames[t.name]; }

std::string TagText(const QueryTrace& trace, const TagSpan& t) { return WideToUtf8(trace.Text(t)); }

std::string SpellCombination(const QueryTrace& trace, size_t c) {
  std::string out;
  for (uint32_t i = trace.combinationOffsets[c]; i < trace.combinationOffsets[c + 1]; ++i) {
    const TagSpan& t = trace.sortedTags[trace.combinationItems[i]];
    if (!out.empty()) out += " ";
    out += TagName(trace, t) + ":\"" + TagText(trace, t) + "\"@" + std::to_string(t.start);
  }
  return out;
}

void WriteTag(JsonWriter& json, const QueryTrace& trace, const TagSpan& t) {
  json.BeginObject();
  json.Key("name").String(TagName(trace, t));
  json.Key("text").String(TagText(trace, t));
  json.Key("start").Int(t.start);
  json.Key("length").Int(t.length);
  json.EndObject();
}

void WriteCombination(JsonWriter& json, const QueryTrace& trace, size_t c) {
  json.BeginArray();
  for (uint32_t i = trace.combinationOffsets[c]; i < trace.combinationOffsets[c + 1]; ++i) {
    WriteTag(json, trace, trace.sortedTags[trace.combinationItems[i]]);
  }
  json.EndArray();
}

// The attempts of combination c: trace.attempts[begin, end).
struct AttemptRange {
  size_t begin;
  size_t end;
};

AttemptRange AttemptsOf(const QueryTrace& trace, size_t c, size_t from) {
  size_t end = from;
  while (end < trace.attempts.size() && trace.attempts[end].combination == c) ++end;
  return {from, end};
}

}  // namespace

std::string ExplanationText(const Explanation& e, bool all) {
  const QueryTrace& trace = e.trace;
  const size_t shown = all ? SIZE_MAX : kExplainShown;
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
    const size_t listed = std::min(trace.tags.size(), shown);
    for (size_t i = 0; i < listed; ++i) {
      const TagSpan& t = trace.tags[i];
      table.AddRow({TagName(trace, t), TagText(trace, t), std::to_string(t.start),
                    std::to_string(t.length)});
    }
    out += table.Render("  ");
    if (listed < trace.tags.size()) {
      out += "  ... " + std::to_string(trace.tags.size() - listed) +
             " more tag(s) not shown; --all lists them\n";
    }
  }

  const size_t combinations = trace.combinationCount();
  if (combinations > 0) {
    out += "\ncombinations (" + std::to_string(combinations) + ", in set order; " +
           (trace.combinationsCapped ? "the cap of " + std::to_string(e.cap) + " stopped the search"
                                     : "the cap of " + std::to_string(e.cap) + " was not reached") +
           "):\n";
    size_t lines = 0;
    size_t a = 0;
    size_t c = 0;
    for (; c < combinations && lines < shown; ++c) {
      out += "  #" + std::to_string(c) + "  " + ValidUtf8(SpellCombination(trace, c)) + "\n";
      ++lines;
      const AttemptRange tried = AttemptsOf(trace, c, a);
      a = tried.end;
      // The intents in key order; those without an attempt did not fit.
      size_t next = tried.begin;
      for (uint32_t intent = 0; intent < trace.intents.size(); ++intent) {
        if (next < tried.end && trace.attempts[next].intent == intent) {
          const QueryTrace::Attempt& attempt = trace.attempts[next++];
          out += "      " + ValidUtf8(trace.intents[intent]) + ": tagged query \"" +
                 ValidUtf8(WideToUtf8(trace.taggedQueries[c])) + "\": ";
          out += attempt.matchedRule < 0
                     ? "no rule matched\n"
                     : "rule " + std::to_string(attempt.matchedRule) + " matched\n";
          ++lines;
        } else if (all) {
          out +=
              "      " + ValidUtf8(trace.intents[intent]) + ": its slots do not take every tag\n";
        }
      }
      const size_t skipped = trace.intents.size() - (tried.end - tried.begin);
      if (!all && skipped > 0) {
        out += "      (" + std::to_string(skipped) + " intent(s) not tried: their slots do not " +
               "take every tag; --all lists them)\n";
      }
    }
    if (c < combinations) {
      size_t matched = 0;
      for (size_t r = a; r < trace.attempts.size(); ++r)
        matched += trace.attempts[r].matchedRule >= 0;
      out += "  ... " + std::to_string(combinations - c) + " more combination(s), " +
             std::to_string(trace.attempts.size() - a) + " intent(s) tried with them, " +
             std::to_string(matched) + " matched; --all shows them\n";
    }
  }

  out += "\ncandidates (" + std::to_string(e.candidates.size()) + "):\n";
  if (e.candidates.empty()) {
    out += "  none\n";
  } else {
    TextTable table({"#", "intent", "coverage", "slots", "combination", "rule"},
                    {TextTable::Align::kRight, TextTable::Align::kLeft, TextTable::Align::kRight,
                     TextTable::Align::kRight, TextTable::Align::kRight, TextTable::Align::kLeft});
    const size_t listed = std::min(e.candidates.size(), shown);
    for (size_t i = 0; i < listed; ++i) {
      const ExplainedCandidate& c = e.candidates[i];
      table.AddRow({std::to_string(i), c.intent, std::to_string(c.coverage),
                    std::to_string(c.slotCount), "#" + std::to_string(c.combination),
                    std::to_string(c.ruleIndex) + ": " + c.rule});
    }
    out += table.Render("  ");
    if (listed < e.candidates.size()) {
      out += "  ... " + std::to_string(e.candidates.size() - listed) +
             " more candidate(s) not shown; --all lists them\n";
    }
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

std::string ExplanationJson(const Explanation& e, bool all) {
  const QueryTrace& trace = e.trace;
  const size_t shown = all ? SIZE_MAX : kExplainShown;
  JsonWriter json;
  json.BeginObject();
  json.Key("query").String(e.query);
  json.Key("version").Int(e.version);
  json.Key("error_code").Int(trace.errorCode);

  json.Key("tags").BeginArray();
  const size_t tags = std::min(trace.tags.size(), shown);
  for (size_t i = 0; i < tags; ++i) WriteTag(json, trace, trace.tags[i]);
  json.EndArray();
  json.Key("tags_left_out").Int(static_cast<int64_t>(trace.tags.size() - tags));

  const size_t combinations = std::min(trace.combinationCount(), shown);
  json.Key("combinations").BeginArray();
  for (size_t c = 0; c < combinations; ++c) WriteCombination(json, trace, c);
  json.EndArray();
  json.Key("combinations_left_out")
      .Int(static_cast<int64_t>(trace.combinationCount() - combinations));
  json.Key("combinations_capped").Bool(trace.combinationsCapped);
  json.Key("cap").Int(e.cap);

  json.Key("attempts").BeginArray();
  size_t written = 0;
  size_t total = 0;
  size_t a = 0;
  for (size_t c = 0; c < trace.combinationCount(); ++c) {
    const AttemptRange tried = AttemptsOf(trace, c, a);
    a = tried.end;
    size_t next = tried.begin;
    for (uint32_t intent = 0; intent < trace.intents.size(); ++intent) {
      const bool fits = next < tried.end && trace.attempts[next].intent == intent;
      if (!fits && !all) continue;
      ++total;
      if (written >= shown) {
        if (fits) ++next;
        continue;
      }
      ++written;
      json.BeginObject();
      json.Key("combination").Int(static_cast<int64_t>(c));
      json.Key("intent").String(trace.intents[intent]);
      json.Key("slots_fit").Bool(fits);
      json.Key("tagged_query");
      if (fits) {
        json.String(WideToUtf8(trace.taggedQueries[c]));
      } else {
        json.Null();
      }
      json.Key("matched_rule");
      const int32_t rule = fits ? trace.attempts[next++].matchedRule : -1;
      if (rule >= 0) {
        json.Int(rule);
      } else {
        json.Null();
      }
      json.EndObject();
    }
  }
  json.EndArray();
  json.Key("attempts_left_out").Int(static_cast<int64_t>(total - written));

  json.Key("candidates").BeginArray();
  const size_t candidates = std::min(e.candidates.size(), shown);
  for (size_t i = 0; i < candidates; ++i) {
    const ExplainedCandidate& c = e.candidates[i];
    json.BeginObject();
    json.Key("intent").String(c.intent);
    json.Key("coverage").Int(c.coverage);
    json.Key("slot_count").Int(static_cast<int64_t>(c.slotCount));
    json.Key("combination").Int(static_cast<int64_t>(c.combination));
    json.Key("rule_index").Int(static_cast<int64_t>(c.ruleIndex));
    json.Key("rule").String(c.rule);
    json.Key("slots");
    WriteCombination(json, trace, c.combination);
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
