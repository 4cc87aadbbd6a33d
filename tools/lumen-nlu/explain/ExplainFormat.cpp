#include "explain/ExplainFormat.h"

#include <algorithm>
#include <string_view>

#include "output/JsonWriter.h"
#include "output/ResultFormat.h"
#include "output/TextTable.h"

namespace lumen::cli {

namespace {

using rapidjson::Value;

std::string Text(const Value& value) {
  return std::string(value.GetString(), value.GetStringLength());
}

std::string Number(const Value& value) {
  return value.IsUint64() ? std::to_string(value.GetUint64()) : std::to_string(value.GetInt64());
}

// A score as parse writes it (the shortest text that reads back the same);
// "-" when the object has none.
std::string Score(const Value& object) {
  if (!object.HasMember("score") || !object["score"].IsNumber()) return "-";
  JsonWriter writer;
  writer.Double(object["score"].GetDouble());
  return writer.text();
}

size_t Size(const Value& value) { return static_cast<size_t>(value.GetUint64()); }

// A list's length with what the object left out of it.
size_t Total(const Value& e, const char* list, const char* leftOut) {
  return e[list].Size() + Size(e[leftOut]);
}

std::string SpellCombination(const Value& combination) {
  std::string out;
  for (const Value& tag : combination.GetArray()) {
    if (!out.empty()) out += " ";
    out += Text(tag["name"]) + ":\"" + Text(tag["text"]) + "\"@" + Number(tag["start"]);
  }
  return out;
}

void AppendTags(std::string& out, const Value& e, size_t shown) {
  const Value& tags = e["tags"];
  const size_t total = Total(e, "tags", "tags_left_out");
  out += "\ntags (" + std::to_string(total) + ", as the tagger found them):\n";
  if (total == 0) {
    out += "  none: no combination can be built, so the answer is \"unknown\"\n";
    return;
  }
  const size_t listed = std::min<size_t>(tags.Size(), shown);
  // An "edits" column when the option fuzzy added some tag.
  bool edited = false;
  for (size_t i = 0; i < listed; ++i) {
    edited = edited || tags[static_cast<rapidjson::SizeType>(i)].HasMember("edits");
  }
  std::vector<std::string> header = {"name", "text", "start", "length"};
  std::vector<TextTable::Align> align = {TextTable::Align::kLeft, TextTable::Align::kLeft,
                                         TextTable::Align::kRight, TextTable::Align::kRight};
  if (edited) {
    header.push_back("edits");
    align.push_back(TextTable::Align::kRight);
  }
  TextTable table(header, align);
  for (size_t i = 0; i < listed; ++i) {
    const Value& t = tags[static_cast<rapidjson::SizeType>(i)];
    std::vector<std::string> row = {Text(t["name"]), Text(t["text"]), Number(t["start"]),
                                    Number(t["length"])};
    if (edited) row.push_back(t.HasMember("edits") ? Number(t["edits"]) : "");
    table.AddRow(row);
  }
  out += table.Render("  ");
  if (listed < total) {
    out += "  ... " + std::to_string(total - listed) + " more tag(s) not shown; --all lists them\n";
  }
}

// Walks the object's attempts, which come in combination-then-intent order.
class AttemptCursor {
 public:
  explicit AttemptCursor(const Value& e)
      : attempts_(e["attempts"]), leftOut_(Size(e["attempts_left_out"])) {}

  // The next attempt when it belongs to combination c; false at the end of
  // the list; nullopt (unknown) when the list ends with attempts left out.
  std::optional<bool> Next(size_t c) const {
    if (at_ >= attempts_.Size()) {
      if (leftOut_ > 0) return std::nullopt;
      return false;
    }
    return Size(Current()["combination"]) == c;
  }
  const Value& Current() const { return attempts_[static_cast<rapidjson::SizeType>(at_)]; }
  void Advance() {
    matched_ += Current()["matched_rule"].IsNull() ? 0 : 1;
    ++at_;
  }
  size_t taken() const { return at_; }
  size_t matched() const { return matched_; }

 private:
  const Value& attempts_;
  size_t leftOut_;
  size_t at_ = 0;
  size_t matched_ = 0;  // of those taken
};

// Combination c's line and its attempts' lines; false when the object does
// not say which attempts are c's.
bool AppendCombination(std::string& out, const Value& e, size_t c, bool all, AttemptCursor& cursor,
                       size_t& lines) {
  const std::string spelt =
      SpellCombination(e["combinations"][static_cast<rapidjson::SizeType>(c)]);
  // The combination of no tags (the option matchWithoutTags).
  out += "  #" + std::to_string(c) + "  " + (spelt.empty() ? "(no tags)" : ValidUtf8(spelt)) + "\n";
  ++lines;
  const size_t intents = Size(e["intent_count"]);
  size_t tried = 0;
  // Without all a combination has an attempt for at most every intent.
  while (all || tried < intents) {
    const std::optional<bool> next = cursor.Next(c);
    if (!next) return false;
    if (!*next) break;
    const Value& attempt = cursor.Current();
    if (attempt["slots_fit"].GetBool()) {
      out += "      " + ValidUtf8(Text(attempt["intent"])) + ": tagged query \"" +
             ValidUtf8(Text(attempt["tagged_query"])) + "\": ";
      const Value& rule = attempt["matched_rule"];
      out += rule.IsNull() ? "no rule matched\n" : "rule " + Number(rule) + " matched\n";
      ++lines;
      ++tried;
    } else {
      out += "      " + ValidUtf8(Text(attempt["intent"])) + ": its slots do not take every tag\n";
    }
    cursor.Advance();
  }
  const size_t skipped = intents - tried;
  if (!all && skipped > 0) {
    out += "      (" + std::to_string(skipped) + " intent(s) not tried: their slots do not " +
           "take every tag; --all lists them)\n";
  }
  return true;
}

bool AppendCombinations(std::string& out, const Value& e, bool all, size_t shown) {
  const size_t combinations = Total(e, "combinations", "combinations_left_out");
  if (combinations == 0) return true;
  const std::string cap = Number(e["cap"]);
  out += "\ncombinations (" + std::to_string(combinations) + ", in set order; " +
         (e["combinations_capped"].GetBool() ? "the cap of " + cap + " stopped the search"
                                             : "the cap of " + cap + " was not reached") +
         "):\n";
  AttemptCursor cursor(e);
  size_t lines = 0;
  size_t c = 0;
  for (; c < combinations && lines < shown; ++c) {
    if (c >= e["combinations"].Size()) return false;
    if (!AppendCombination(out, e, c, all, cursor, lines)) return false;
  }
  if (c < combinations) {
    const size_t attempts = Total(e, "attempts", "attempts_left_out");
    out += "  ... " + std::to_string(combinations - c) + " more combination(s), " +
           std::to_string(attempts - cursor.taken()) + " intent(s) tried with them, " +
           std::to_string(Size(e["attempts_matched"]) - cursor.matched()) +
           " matched; --all shows them\n";
  }
  return true;
}

void AppendCandidates(std::string& out, const Value& e, size_t shown) {
  const Value& candidates = e["candidates"];
  const size_t total = Total(e, "candidates", "candidates_left_out");
  out += "\ncandidates (" + std::to_string(total) + "):\n";
  if (total == 0) {
    out += "  none\n";
    return;
  }
  TextTable table({"#", "intent", "coverage", "slots", "score", "combination", "rule"},
                  {TextTable::Align::kRight, TextTable::Align::kLeft, TextTable::Align::kRight,
                   TextTable::Align::kRight, TextTable::Align::kRight, TextTable::Align::kRight,
                   TextTable::Align::kLeft});
  const size_t listed = std::min<size_t>(candidates.Size(), shown);
  for (size_t i = 0; i < listed; ++i) {
    const Value& c = candidates[static_cast<rapidjson::SizeType>(i)];
    table.AddRow({std::to_string(i), Text(c["intent"]), Number(c["coverage"]),
                  Number(c["slot_count"]), Score(c), "#" + Number(c["combination"]),
                  Number(c["rule_index"]) + ": " + Text(c["rule"])});
  }
  out += table.Render("  ");
  if (listed < total) {
    out += "  ... " + std::to_string(total - listed) +
           " more candidate(s) not shown; --all lists them\n";
  }
}

// The failure member's line: where the pipeline raised, and why.
std::string FailureLine(const Value& failure) {
  std::string out = "failure:  " + FailedStage(failure["code"].GetInt());
  if (!failure["intent"].IsNull()) {
    out += " at intent " + Text(failure["intent"]) + ", rule " + Number(failure["rule_index"]) +
           " \"" + Text(failure["rule"]) + "\"";
  }
  if (!failure["reason"].IsNull()) out += ": " + Text(failure["reason"]);
  return ValidUtf8(out) + "\n";
}

}  // namespace

std::string FailedStage(int32_t errorCode) {
  switch (errorCode) {
    case 0: return "";
    case 1: return "the engine has no tagger";
    case 2: return "the engine has no parser";
    case -1: return "the tagger failed";
    case -2: return "the regex parser failed";
    case -3: return "the ranker failed";
    default: return "the pipeline failed";
  }
}

NluResult AnswerOf(const Value& answer, SlotCanonicals* canonical) {
  NluResult out;
  out.intent = Text(answer["intent"]);
  out.version = answer["version"].GetInt64();
  out.query = Text(answer["query"]);
  for (const Value& slot : answer["slots"].GetArray()) {
    out.slots.push_back(NluSlot{Text(slot["key"]), Text(slot["value"]), slot["start"].GetInt64(),
                                slot["length"].GetInt64()});
    if (canonical == nullptr) continue;
    const auto value = slot.FindMember("canonical");
    if (value != slot.MemberEnd() && value->value.IsString()) {
      canonical->emplace_back(Text(value->value));
    } else {
      canonical->emplace_back();
    }
  }
  return out;
}

std::string AnswerJson(const Value& answer) {
  SlotCanonicals canonical;
  const NluResult result = AnswerOf(answer, &canonical);
  SlotEditCounts edits;
  for (const Value& slot : answer["slots"].GetArray()) {
    const auto value = slot.FindMember("edits");
    edits.push_back(value != slot.MemberEnd() && value->value.IsUint() ? value->value.GetUint()
                                                                       : 0);
  }
  return ResultJson(result, canonical, std::nullopt, edits);
}

// The matching options that are on, one line, nothing when none is: the
// tagged queries shown are the text the rules were matched against.
std::string OptionsLine(const Value& e) {
  if (!e.HasMember("options") || !e["options"].IsObject()) return "";
  std::string on;
  for (const auto& m : e["options"].GetObject()) {
    if (m.value.IsBool() && m.value.GetBool()) {
      on += (on.empty() ? "" : ", ") + std::string(m.name.GetString(), m.name.GetStringLength());
    } else if (m.value.IsObject() && m.value.HasMember("maxEdits") &&
               m.value["maxEdits"].IsUint()) {
      on += (on.empty() ? "" : ", ") + std::string(m.name.GetString(), m.name.GetStringLength()) +
            " (maxEdits " + std::to_string(m.value["maxEdits"].GetUint()) + ")";
    }
  }
  if (on.empty()) return "";
  return "options:  " + on +
         " (the tagged queries below are the text the rules matched; slots keep the query's)\n";
}

std::optional<std::string> ExplanationText(const Value& e, bool all) {
  const size_t shown = all ? SIZE_MAX : kExplainShown;
  std::string out;
  out += "query:    " + ValidUtf8(Text(e["query"])) + "\n";
  out += "engine:   configuration version " + Number(e["version"]) + "\n";
  out += OptionsLine(e);
  AppendTags(out, e, shown);
  if (!AppendCombinations(out, e, all, shown)) return std::nullopt;
  AppendCandidates(out, e, shown);

  out += "\n";
  const int32_t errorCode = e["error_code"].GetInt();
  if (e.HasMember("failure") && e["failure"].IsObject()) out += FailureLine(e["failure"]);
  if (errorCode != 0) {
    out += "winner:   none: " + FailedStage(errorCode) + " (error code " +
           std::to_string(errorCode) + "), so the answer is the empty result\n";
  } else if (e.HasMember("template_match") && e["template_match"].IsObject() &&
             e["template_match"]["answered"].GetBool()) {
    out += "winner:   the sentence template below (it ranks above every candidate)\n";
  } else if (!e["winner"].IsNull()) {
    out += "winner:   candidate " + Number(e["winner"]) +
           " (most coverage, then fewest slots, then first)\n";
  } else {
    out += "winner:   none: no candidate, so the answer is \"unknown\"\n";
  }
  if (e.HasMember("template") && e["template"].IsString()) {
    const Value& m = e["template_match"];
    out += "template: \"" + ValidUtf8(Text(e["template"])) + "\" (intent " +
           ValidUtf8(Text(e["group"]["intent"])) + ", group " + Number(e["group"]["index"]) +
           "; coverage " + Number(m["coverage"]) + ", score " + Score(m) +
           ", wildcard characters " + Number(m["wildcard_characters"]) + ", slots " +
           Number(m["slots"]) +
           (m["answered"].GetBool() ? "" : "; a rule's candidate ranked above it") + ")\n";
    for (const Value& w : m["wildcards"].GetArray()) {
      out += "          wildcard " + ValidUtf8(Text(w["key"])) + " = \"" +
             ValidUtf8(Text(w["value"])) + "\"\n";
    }
    std::string context;
    for (const auto& c : e["context"].GetObject()) {
      context +=
          (context.empty() ? "" : ", ") + ValidUtf8(Text(c.name)) + "=" + ValidUtf8(Text(c.value));
    }
    out += "context:  " + (context.empty() ? std::string("none") : context) + "\n";
  }
  out += "answer:   " + AnswerJson(e["answer"]) + "\n";
  return out;
}

}  // namespace lumen::cli
