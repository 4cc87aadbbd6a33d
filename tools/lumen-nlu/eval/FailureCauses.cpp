#include "eval/FailureCauses.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>

#include "cli/ToolError.h"
#include "lumen_nlu.hpp"

namespace lumen::cli {

namespace {

using rapidjson::Value;

// How many tagged queries a no_rule_matched cause names.
constexpr size_t kTaggedQueriesNamed = 3;

std::string Text(const Value& v) { return std::string(v.GetString(), v.GetStringLength()); }
uint64_t Count(const Value& v) { return v.GetUint64(); }
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string StageName(const std::string& stage) {
  if (stage == "tagger") return "the tagger";
  if (stage == "parser") return "the regex parser";
  if (stage == "ranker") return "the ranker";
  return "the pipeline";
}

Cause EngineFailed(const Value& e) {
  const int code = e["error_code"].GetInt();
  std::string detail;
  const auto failure = e.FindMember("failure");
  if (failure != e.MemberEnd() && failure->value.IsObject()) {
    const Value& f = failure->value;
    detail = StageName(Text(f["stage"])) + " failed (error code " + std::to_string(code) + ")";
    if (!f["intent"].IsNull()) {
      detail += " at intent " + Text(f["intent"]) + ", rule " +
                std::to_string(f["rule_index"].GetInt()) + " " + Quoted(Text(f["rule"]));
    }
    if (!f["reason"].IsNull()) detail += ": " + Text(f["reason"]);
  } else {
    detail = "the pipeline failed (error code " + std::to_string(code) + ")";
  }
  return Cause{"engine_failed", detail};
}

const Value* FindIntent(const Value& e, const std::string& intent) {
  for (const Value& entry : e["intents"].GetArray()) {
    if (Text(entry["intent"]) == intent) return &entry;
  }
  return nullptr;
}

size_t Total(const Value& e, const char* list, const char* leftOut) {
  return e[list].Size() + Count(e[leftOut]);
}

std::string TagNames(const Value& e) {
  std::set<std::string> names;
  for (const Value& tag : e["tags"].GetArray()) names.insert(Text(tag["name"]));
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

std::string TriedQueries(const Value& e, const std::string& intent, uint64_t tried) {
  std::vector<std::string> queries;
  for (const Value& attempt : e["attempts"].GetArray()) {
    if (queries.size() == kTaggedQueriesNamed) break;
    if (!attempt["slots_fit"].GetBool() || Text(attempt["intent"]) != intent) continue;
    const std::string query = Text(attempt["tagged_query"]);
    if (std::find(queries.begin(), queries.end(), query) == queries.end()) {
      queries.push_back(query);
    }
  }
  std::string out;
  for (const std::string& q : queries) out += (out.empty() ? "" : ", ") + Quoted(q);
  if (tried > queries.size()) out += ", ...";
  return out;
}

// The candidate the ranker prefers among those of intent: most coverage,
// then fewest slots, then first.
const Value* BestCandidateOf(const Value& e, const std::string& intent) {
  const Value* best = nullptr;
  for (const Value& c : e["candidates"].GetArray()) {
    if (Text(c["intent"]) != intent) continue;
    if (best == nullptr || c["coverage"].GetInt64() > (*best)["coverage"].GetInt64() ||
        (c["coverage"].GetInt64() == (*best)["coverage"].GetInt64() &&
         Count(c["slot_count"]) < Count((*best)["slot_count"]))) {
      best = &c;
    }
  }
  return best;
}

Cause LostRanking(const Value& e, const std::string& expected) {
  const Value* mine = BestCandidateOf(e, expected);
  const Value& winnerIndex = e["winner"];
  if (mine == nullptr || winnerIndex.IsNull() || Count(winnerIndex) >= e["candidates"].Size()) {
    return Cause{"lost_ranking", expected + " matched, but the trace names no winner"};
  }
  const Value& winner = e["candidates"][static_cast<rapidjson::SizeType>(Count(winnerIndex))];
  const std::string to = "lost to " + Text(winner["intent"]) + " (rule " +
                         std::to_string(Count(winner["rule_index"])) + " " +
                         Quoted(Text(winner["rule"])) + ")";
  const int64_t myCoverage = (*mine)["coverage"].GetInt64();
  const int64_t theirCoverage = winner["coverage"].GetInt64();
  const uint64_t mySlots = Count((*mine)["slot_count"]);
  const uint64_t theirSlots = Count(winner["slot_count"]);
  if (myCoverage != theirCoverage) {
    return Cause{"lost_ranking", to + " by coverage: " + std::to_string(myCoverage) + " < " +
                                     std::to_string(theirCoverage) + " characters"};
  }
  if (mySlots != theirSlots) {
    return Cause{"lost_ranking", to + " by slot count: the same coverage, " +
                                     std::to_string(mySlots) + " > " + std::to_string(theirSlots) +
                                     " slots"};
  }
  return Cause{"lost_ranking", to + " by order: the same coverage and " + std::to_string(mySlots) +
                                   " slot(s), and it comes first"};
}

Cause UnexpectedIntent(const Value& e, const std::string& got) {
  std::string detail = "\"unknown\" expected, " + got + " answered";
  const Value& winnerIndex = e["winner"];
  if (!winnerIndex.IsNull() && Count(winnerIndex) < e["candidates"].Size()) {
    const Value& winner = e["candidates"][static_cast<rapidjson::SizeType>(Count(winnerIndex))];
    detail += " (rule " + std::to_string(Count(winner["rule_index"])) + " " +
              Quoted(Text(winner["rule"])) + ")";
  }
  return Cause{"unexpected_intent", detail};
}

// The causes that need the expected intent's record, in their order.
Cause ByExpectedIntent(const Value& e, const Value& entry, const std::string& expected) {
  const uint64_t tried = Count(entry["tried"]);
  if (entry["fit_past_cap"].GetBool()) {
    return Cause{"combination_cap",
                 "the cap of " + std::to_string(Count(e["cap"])) + " stopped the search at " +
                     std::to_string(Total(e, "combinations", "combinations_left_out")) +
                     " combinations, before one that " + expected +
                     "'s slots take (it was tried with " + std::to_string(tried) + " of them)"};
  }
  if (tried == 0) {
    return Cause{"slots_do_not_fit",
                 expected + "'s slots take no combination of the tags found (" + TagNames(e) + ")"};
  }
  if (Count(entry["matched"]) == 0) {
    return Cause{"no_rule_matched", expected + " tried with " + std::to_string(tried) +
                                        " tagged quer" + (tried == 1 ? "y" : "ies") +
                                        ", no rule matched: " + TriedQueries(e, expected, tried)};
  }
  return LostRanking(e, expected);
}

}  // namespace

Cause DiagnoseWrongIntent(const Value& e, const std::string& expected, const std::string& got) {
  const std::string traced = Text(e["answer"]["intent"]);
  if (traced != got) {
    return Cause{"trace_differs",
                 "the traced run answered " + Quoted(traced) + ", Process answered " + Quoted(got)};
  }
  if (e["error_code"].GetInt() != 0) return EngineFailed(e);
  const Value* entry = FindIntent(e, expected);
  if (entry == nullptr) {
    // "unknown" is the engine's own answer, not an intent of the configuration.
    if (expected == "unknown") return UnexpectedIntent(e, got);
    return Cause{"intent_not_configured", expected + " is not an intent of the configuration"};
  }
  if (Total(e, "tags", "tags_left_out") == 0) return Cause{"no_tags", "the tagger found no tag"};
  return ByExpectedIntent(e, *entry, expected);
}

struct TraceSource::Engine {
  lumen::nlu::Engine engine;
};

TraceSource::TraceSource() {
  try {
    // Its own log callback is none: the handle's calls print nothing.
    engine_ = std::make_unique<Engine>(Engine{lumen::nlu::Engine::Installed()});
  } catch (const lumen::nlu::Error& e) {
    throw ToolError(std::string("no engine to explain the failures: ") + e.what(), kExitFailed);
  }
}

TraceSource::~TraceSource() = default;

namespace {

// A case's context for the trace; null for none.
const std::map<std::string, std::string>* ContextOf(const Outcome& outcome) {
  return outcome.test->context.empty() ? nullptr : &outcome.test->context;
}

}  // namespace

std::string TraceSource::Explain(const std::string& query,
                                 const std::map<std::string, std::string>* context) const {
  const auto explain = [&](const lumen_explain_options& options) {
    return context != nullptr ? engine_->engine.Explain(query, *context, options)
                              : engine_->engine.Explain(query, options);
  };
  std::string json = explain({});
  rapidjson::Document doc;
  doc.Parse(json.data(), json.size());
  if (doc.HasParseError() || !doc.IsObject()) return json;
  // The default bound cut a list short: asked again with room for all of
  // it (the attempts and candidates are what the causes read).
  size_t needed = 0;
  for (const auto& [list, leftOut] : {std::pair{"attempts", "attempts_left_out"},
                                      {"candidates", "candidates_left_out"},
                                      {"intents", "intents_left_out"},
                                      {"tags", "tags_left_out"}}) {
    if (Count(doc[leftOut]) > 0) needed = std::max(needed, Total(doc, list, leftOut));
  }
  if (needed == 0) return json;
  lumen_explain_options options{};
  options.limit = needed;
  return explain(options);
}

Cause TraceSource::Diagnose(const Outcome& outcome) const {
  std::string json = Explain(outcome.test->query, ContextOf(outcome));
  rapidjson::Document doc;
  doc.Parse(json.data(), json.size());
  if (doc.HasParseError() || !doc.IsObject()) {
    throw ToolError("the library's explanation is not a JSON object", kExitFailed);
  }
  return DiagnoseWrongIntent(doc, outcome.test->intent, outcome.got.intent);
}

std::optional<NearestTemplate> TraceSource::Nearest(const Outcome& outcome) const {
  // The default bounds cut none of the members read here.
  const std::string json = ContextOf(outcome) != nullptr
                               ? engine_->engine.Explain(outcome.test->query, *ContextOf(outcome))
                               : engine_->engine.Explain(outcome.test->query);
  rapidjson::Document doc;
  doc.Parse(json.data(), json.size());
  if (doc.HasParseError() || !doc.IsObject()) return std::nullopt;
  const auto sentence = doc.FindMember("template");
  const auto group = doc.FindMember("group");
  if (sentence == doc.MemberEnd() || !sentence->value.IsString() || group == doc.MemberEnd() ||
      !group->value.IsObject() || !group->value.HasMember("intent") ||
      !group->value["intent"].IsString() || !group->value.HasMember("index") ||
      !group->value["index"].IsUint()) {
    return std::nullopt;
  }
  return NearestTemplate{group->value["intent"].GetString(), group->value["index"].GetUint(),
                         sentence->value.GetString()};
}

}  // namespace lumen::cli
