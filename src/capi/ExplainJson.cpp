#include "capi/ExplainJson.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Log.h"
#include "common/QueryTrace.h"
#include "common/Utf8.h"
#include "config/ConfigFormat.h"
#include "config/NluConfig.h"
#include "engine/QueryPipeline.h"
#include "ranker/Ranker.h"
#include "support/Utf8Text.h"

namespace lumen::capi {

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// text as a JSON string literal (support/Utf8Text.h): the bytes the tool's
// own JSON writer gives, which RapidJSON's (upper-case digits, DEL as it
// is, bytes that are not UTF-8 copied) does not.
void String(Writer& json, std::string_view text) {
  const std::string quoted = JsonString(text);
  json.RawValue(quoted.data(), quoted.size(), rapidjson::kStringType);
}

// Names passed here are plain literals with nothing to repair or escape, so they can skip String.
void Key(Writer& json, const char* name) { json.Key(name); }

void WriteTag(Writer& json, const QueryTrace& trace, const TagSpan& t) {
  json.StartObject();
  Key(json, "name");
  String(json, trace.tagNames[t.name]);
  Key(json, "text");
  String(json, WideToUtf8(trace.Text(t)));
  Key(json, "start");
  json.Int64(t.start);
  Key(json, "length");
  json.Int64(t.length);
  // A tag the option fuzzy added: its edits.
  if (const uint32_t edits = trace.EditsOf(t); edits > 0) {
    Key(json, "edits");
    json.Uint(edits);
  }
  json.EndObject();
}

// c must be below combinationCount(), since offset c + 1 is read as the end. With offsets {0, 2,
// 3}, combination 0 has items 0 and 1 and combination 1 has item 2. The items index sortedTags,
// not the tags in the tagger's order.
void WriteCombination(Writer& json, const QueryTrace& trace, size_t c) {
  json.StartArray();
  for (uint32_t i = trace.combinationOffsets[c]; i < trace.combinationOffsets[c + 1]; ++i) {
    WriteTag(json, trace, trace.sortedTags[trace.combinationItems[i]]);
  }
  json.EndArray();
}

void WriteTags(Writer& json, const QueryTrace& trace, size_t shown) {
  Key(json, "tags");
  json.StartArray();
  const size_t tags = std::min(trace.tags.size(), shown);
  for (size_t i = 0; i < tags; ++i) WriteTag(json, trace, trace.tags[i]);
  json.EndArray();
  Key(json, "tags_left_out");
  // With 1500 tags and a bound of 1000 this is 500; with no bound it is 0.
  json.Uint64(trace.tags.size() - tags);

  const size_t combinations = std::min(trace.combinationCount(), shown);
  Key(json, "combinations");
  json.StartArray();
  for (size_t c = 0; c < combinations; ++c) WriteCombination(json, trace, c);
  json.EndArray();
  Key(json, "combinations_left_out");
  json.Uint64(trace.combinationCount() - combinations);
  // Not the same as combinations_left_out: that counts combinations found but not listed, this
  // says the search itself was stopped.
  Key(json, "combinations_capped");
  json.Bool(trace.combinationsCapped);
}

// A null attempt means the intent's slots did not fit the combination, so it was never tested. A
// fitting intent without a matching rule also has a null matched_rule, but keeps slots_fit true
// and its tagged query.
void WriteAttempt(Writer& json, const QueryTrace& trace, size_t combination, uint32_t intent,
                  const QueryTrace::Attempt* attempt) {
  json.StartObject();
  Key(json, "combination");
  json.Uint64(combination);
  Key(json, "intent");
  String(json, trace.intents[intent]);
  Key(json, "slots_fit");
  json.Bool(attempt != nullptr);
  Key(json, "tagged_query");
  if (attempt != nullptr) {
    // taggedQueries has no text for a combination that no intent fit, so it is read only when
    // there is an attempt.
    String(json, WideToUtf8(trace.taggedQueries[combination]));
  } else {
    json.Null();
  }
  Key(json, "matched_rule");
  if (attempt != nullptr && attempt->matchedRule >= 0) {
    json.Int(attempt->matchedRule);
  } else {
    json.Null();
  }
  json.EndObject();
}

// The attempts in combination-then-intent order; with all, every intent
// meets every combination, those whose slots do not take every tag with
// "slots_fit" false.
void WriteAttempts(Writer& json, const QueryTrace& trace, const ExplainOptions& options) {
  Key(json, "attempts");
  json.StartArray();
  size_t total = trace.attempts.size();
  size_t written = 0;
  if (!options.all) {
    written = std::min(trace.attempts.size(), options.shown);
    for (size_t a = 0; a < written; ++a) {
      const QueryTrace::Attempt& attempt = trace.attempts[a];
      WriteAttempt(json, trace, attempt.combination, attempt.intent, &attempt);
    }
  } else {
    // A merge in one pass: next moves on only when the pair at hand is the next recorded attempt,
    // which relies on the attempts being in this same order. With 2 combinations, 3 intents and
    // attempts (0, 1) and (1, 2), six entries are written, and the second and sixth have slots_fit
    // true.
    size_t next = 0;
    for (size_t c = 0; c < trace.combinationCount(); ++c) {
      for (uint32_t intent = 0; intent < trace.intents.size(); ++intent) {
        const QueryTrace::Attempt* attempt = nullptr;
        if (next < trace.attempts.size() && trace.attempts[next].combination == c &&
            trace.attempts[next].intent == intent) {
          attempt = &trace.attempts[next++];
        }
        WriteAttempt(json, trace, c, intent, attempt);
      }
    }
    // Every pair was written, so the count left out becomes 0.
    total = written = trace.combinationCount() * trace.intents.size();
  }
  json.EndArray();
  Key(json, "attempts_left_out");
  json.Uint64(total - written);
  Key(json, "attempts_matched");
  // Counted over the whole trace, so the bound on the list does not change it.
  json.Uint64(static_cast<uint64_t>(
      std::count_if(trace.attempts.begin(), trace.attempts.end(),
                    [](const QueryTrace::Attempt& a) { return a.matchedRule >= 0; })));
}

// The candidates in the order of the attempts whose rule matched, each with
// what the ranker weighs; then the winner's index (null when none).
void WriteCandidates(Writer& json, const NluEngine& engine, const QueryTrace& trace, size_t shown) {
  std::vector<CandidateScore> scores;
  Key(json, "candidates");
  json.StartArray();
  for (const QueryTrace::Attempt& attempt : trace.attempts) {
    if (attempt.matchedRule < 0 || scores.size() >= trace.candidates.size()) continue;
    const std::string& intent = trace.intents[attempt.intent];
    CandidateScore score{0, 0};
    for (uint32_t i = trace.combinationOffsets[attempt.combination];
         i < trace.combinationOffsets[attempt.combination + 1]; ++i) {
      const TagSpan& tag = trace.sortedTags[trace.combinationItems[i]];
      score.coverage += std::max<int64_t>(tag.length - int64_t{trace.EditsOf(tag)}, 0);
      ++score.slotCount;
    }
    scores.push_back(score);
    if (scores.size() > shown) continue;
    const auto rule = static_cast<size_t>(attempt.matchedRule);
    std::string ruleText;
    if (const WString* text = engine.parser->RuleText(intent, rule)) ruleText = WideToUtf8(*text);
    json.StartObject();
    Key(json, "intent");
    String(json, intent);
    Key(json, "coverage");
    json.Int64(score.coverage);
    Key(json, "slot_count");
    json.Uint64(score.slotCount);
    Key(json, "score");
    json.Double(Ranker::Score(score.coverage, trace.query.size()));
    Key(json, "combination");
    json.Uint64(attempt.combination);
    Key(json, "rule_index");
    json.Uint64(rule);
    Key(json, "rule");
    String(json, ruleText);
    Key(json, "slots");
    WriteCombination(json, trace, attempt.combination);
    json.EndObject();
  }
  json.EndArray();
  Key(json, "candidates_left_out");
  json.Uint64(scores.size() - std::min(scores.size(), shown));
  Key(json, "winner");
  if (trace.errorCode == 0 && !scores.empty()) {
    json.Uint64(Ranker::Best(scores));
  } else {
    json.Null();
  }
}

// Which stage failed for an error code (0: none).
const char* FailedStage(int32_t errorCode) {
  switch (errorCode) {
    case 1: return "tagger";  // the engine has none
    case -1: return "tagger";
    case 2: return "parser";  // the engine has none
    case -2: return "parser";
    case -3: return "ranker";
    // Any other code is put down to the pipeline as a whole; WriteFailure returns before asking
    // about 0.
    default: return "pipeline";
  }
}

// null for an answer; otherwise the stage, its code, and for the parser
// the intent and rule it was testing when it raised (null when it was
// between them) and what it raised.
void WriteFailure(Writer& json, const NluEngine& engine, const QueryTrace& trace,
                  int32_t errorCode) {
  Key(json, "failure");
  if (errorCode == 0) {
    json.Null();
    return;
  }
  json.StartObject();
  Key(json, "stage");
  json.String(FailedStage(errorCode));
  Key(json, "code");
  json.Int(errorCode);
  const bool atRule = trace.failedIntent >= 0 &&
                      static_cast<size_t>(trace.failedIntent) < trace.intents.size() &&
                      trace.failedRule >= 0;
  Key(json, "intent");
  std::string ruleText;
  if (atRule) {
    const std::string& intent = trace.intents[static_cast<size_t>(trace.failedIntent)];
    String(json, intent);
    const auto rule = static_cast<size_t>(trace.failedRule);
    if (const WString* text = engine.parser->RuleText(intent, rule)) ruleText = WideToUtf8(*text);
  } else {
    json.Null();
  }
  Key(json, "rule_index");
  if (atRule) {
    json.Int(trace.failedRule);
  } else {
    json.Null();
  }
  Key(json, "rule");
  if (atRule) {
    String(json, ruleText);
  } else {
    json.Null();
  }
  Key(json, "reason");
  if (trace.failure.empty()) {
    json.Null();
  } else {
    String(json, trace.failure);
  }
  json.EndObject();
}

// Every intent of the configuration in key order, with how many
// combinations it was tried with, how many of those its rules matched, and
// whether the cap kept out a combination its slots would take.
void WriteIntents(Writer& json, const NluEngine& engine, const QueryTrace& trace, size_t shown) {
  // Without a parser the count is 0 and the list comes out empty.
  const size_t count = engine.parser ? engine.parser->intentCount() : 0;
  std::vector<uint64_t> tried(count, 0);
  std::vector<uint64_t> matched(count, 0);
  for (const QueryTrace::Attempt& a : trace.attempts) {
    // Keeps an index outside the parser's intents from writing past the two counters.
    if (a.intent >= count) continue;
    ++tried[a.intent];
    matched[a.intent] += a.matchedRule >= 0 ? 1 : 0;
  }
  const size_t listed = std::min(count, shown);
  Key(json, "intents");
  json.StartArray();
  for (uint32_t i = 0; i < listed; ++i) {
    json.StartObject();
    Key(json, "intent");
    // Names come from the parser rather than the trace, whose intent list is empty when the parser
    // did not run.
    String(json, engine.parser->intentKey(i));
    Key(json, "tried");
    json.Uint64(tried[i]);
    Key(json, "matched");
    json.Uint64(matched[i]);
    Key(json, "fit_past_cap");
    // fitPastCap is empty when the cap was not reached; the size test then gives false for every
    // intent.
    json.Bool(i < trace.fitPastCap.size() && trace.fitPastCap[i]);
    json.EndObject();
  }
  json.EndArray();
  Key(json, "intents_left_out");
  json.Uint64(count - listed);
}

// canonical and edits: one entry per slot; "canonical" only where one
// resolved, "edits" only where the slot matched with edits.
void WriteAnswer(Writer& json, const NluResult& answer,
                 const std::vector<std::optional<std::string>>& canonical,
                 const std::vector<uint32_t>& edits) {
  json.StartObject();
  Key(json, "intent");
  String(json, answer.intent);
  Key(json, "version");
  json.Int64(answer.version);
  Key(json, "query");
  String(json, answer.query);
  Key(json, "slots");
  json.StartArray();
  for (size_t i = 0; i < answer.slots.size(); ++i) {
    const NluSlot& slot = answer.slots[i];
    json.StartObject();
    Key(json, "key");
    String(json, slot.key);
    Key(json, "value");
    String(json, slot.value);
    if (i < canonical.size() && canonical[i]) {
      Key(json, "canonical");
      String(json, *canonical[i]);
    }
    Key(json, "start");
    json.Int64(slot.start);
    Key(json, "length");
    json.Int64(slot.length);
    if (i < edits.size() && edits[i] > 0) {
      Key(json, "edits");
      json.Uint(edits[i]);
    }
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
}

// The best template match: "template" (its sentence), "group" (its intent
// and the group's index) and "context" (the match context),
// each null when no template matched; "template_match" says how it ranked.
void WriteTemplateMatch(Writer& json, const QueryTrace& trace) {
  const std::optional<QueryTrace::TemplateMatch>& m = trace.templateMatch;
  Key(json, "template");
  if (!m) {
    json.Null();
    Key(json, "group");
    json.Null();
    Key(json, "context");
    json.Null();
    Key(json, "template_match");
    json.Null();
    return;
  }
  String(json, WideToUtf8(m->sentence));
  Key(json, "group");
  json.StartObject();
  Key(json, "intent");
  String(json, m->intent);
  Key(json, "index");
  json.Uint(m->group);
  json.EndObject();
  Key(json, "context");
  json.StartObject();
  for (const auto& [name, value] : m->context) {
    json.Key(name.c_str(), static_cast<rapidjson::SizeType>(name.size()));
    String(json, value);
  }
  json.EndObject();
  Key(json, "template_match");
  json.StartObject();
  Key(json, "answered");
  json.Bool(m->answered);
  Key(json, "coverage");
  json.Int64(m->coverage);
  Key(json, "score");
  json.Double(Ranker::Score(m->coverage, trace.query.size()));
  Key(json, "wildcard_characters");
  json.Int64(m->wildcardCharacters);
  Key(json, "slots");
  json.Uint64(m->slotCount);
  Key(json, "wildcards");
  json.StartArray();
  for (const auto& [slot, text] : m->wildcards) {
    json.StartObject();
    Key(json, "key");
    String(json, slot);
    Key(json, "value");
    String(json, WideToUtf8(text));
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
}

}  // namespace

std::string ExplainJson(const NluEngine& engine, const std::string& query,
                        const ExplainOptions& options, const TemplateContext* context) {
  QueryTrace trace;
  int32_t errorCode = 0;
  const IntentResult answer = engine.Process(query.c_str(), errorCode, &trace, context);
  LogLine(AnswerLines(answer));

  rapidjson::StringBuffer buffer;
  Writer json(buffer);
  json.StartObject();
  Key(json, "query");
  String(json, std::string_view(query.c_str()));
  Key(json, "version");
  json.Int64(engine.version);
  Key(json, "error_code");
  json.Int(errorCode);
  WriteFailure(json, engine, trace, errorCode);
  // The matching options: the tagged queries below are written as they
  // have them (ends trimmed, white space collapsed); rules and words fold
  // case as they match, the text stays the query's.
  // Every boolean option of the format's table, in its order.
  Key(json, "options");
  json.StartObject();
  for (const format::MemberFormat& option : format::kOptionMembers) {
    if (option.flag == nullptr) continue;
    Key(json, option.name.data());
    json.Bool(engine.options.*option.flag);
  }
  // The option fuzzy, when it is on (the trace is then of its pass when the
  // words as written gave no candidate: its tags carry "edits").
  if (engine.options.fuzzy.on()) {
    Key(json, "fuzzy");
    json.StartObject();
    Key(json, "maxEdits");
    json.Uint(engine.options.fuzzy.maxEdits);
    Key(json, "minWordLength");
    json.Uint(engine.options.fuzzy.minWordLength);
    json.EndObject();
  }
  json.EndObject();
  const size_t shown = options.all ? SIZE_MAX : options.shown;
  WriteTags(json, trace, shown);
  Key(json, "cap");
  json.Uint(engine.parser ? engine.parser->maxCombinations() : 0);
  Key(json, "intent_count");
  json.Uint64(trace.intents.size());
  WriteAttempts(json, trace, options);
  WriteCandidates(json, engine, trace, shown);
  WriteIntents(json, engine, trace, shown);
  WriteTemplateMatch(json, trace);
  Key(json, "answer");
  WriteAnswer(json, ToNluResult(answer), engine.CanonicalValues(answer), SlotEdits(answer));
  json.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace lumen::capi
