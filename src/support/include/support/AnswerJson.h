// One answer as the JSON object `lumen-nlu parse` writes on a line, header-
// only, so that the tool (output/ResultFormat) and the Python module
// (Result.to_json) write it from one declaration of its members, their
// order and the stage names of a failed query:
//
//   {"intent":..,"version":..,"query":..,"slots":[{"key":..,"value":..,
//    "canonical":..,"start":..,"length":..,"edits":..}],"score":..,"response":..,
//    "error":{"code":..,"stage":..},"alternatives":[..]}
//
// "canonical" only in a slot that has one; "start" and "length" only in a
// slot with a place in the query (start >= 0: a template's constant and
// context slots have none); "edits" only in a slot matched with edits (the
// option fuzzy); "score", "response", "error" and
// "alternatives" only when the answer holds them.
#ifndef LUMEN_SUPPORT_ANSWER_JSON_H_
#define LUMEN_SUPPORT_ANSWER_JSON_H_

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "support/JsonText.h"

namespace lumen::answer {

// The stage an error code names ("tagger" -1, "parser" -2, "ranker" -3),
// "engine" for any other code.
inline const char* StageName(int32_t errorCode) {
  switch (errorCode) {
    case -1: return "tagger";
    case -2: return "parser";
    case -3: return "ranker";
    default: return "engine";
  }
}

// The shortest text that reads back as the same double; NaN and the
// infinities, which JSON cannot hold, as null.
inline void AppendJsonNumber(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buffer[32];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, written.ptr);
}

struct Slot {
  std::string_view key;
  std::string_view value;
  std::optional<std::string_view> canonical;
  int64_t start = -1;  // -1: no place in the query
  int64_t length = 0;
  int64_t edits = 0;  // the option fuzzy's; 0 for a slot matched as written
};

struct Answer {
  std::string_view intent;
  int64_t version = 0;
  std::string_view query;
  std::span<const Slot> slots;
  std::optional<double> score;
  std::optional<std::string_view> response;
  int32_t errorCode = 0;  // not 0: the "error" member
  // With hasAlternatives, the "alternatives" member (each one answer
  // object of its own).
  bool hasAlternatives = false;
  std::span<const Answer> alternatives;
};

inline void AppendAnswerJson(std::string& out, const Answer& a) {
  out += "{\"intent\":";
  AppendJsonString(out, a.intent);
  out += ",\"version\":" + std::to_string(a.version) + ",\"query\":";
  AppendJsonString(out, a.query);
  out += ",\"slots\":[";
  for (size_t i = 0; i < a.slots.size(); ++i) {
    const Slot& s = a.slots[i];
    if (i > 0) out += ',';
    out += "{\"key\":";
    AppendJsonString(out, s.key);
    out += ",\"value\":";
    AppendJsonString(out, s.value);
    if (s.canonical) {
      out += ",\"canonical\":";
      AppendJsonString(out, *s.canonical);
    }
    if (s.start >= 0) {
      out += ",\"start\":" + std::to_string(s.start) + ",\"length\":" + std::to_string(s.length);
    }
    if (s.edits > 0) out += ",\"edits\":" + std::to_string(s.edits);
    out += '}';
  }
  out += ']';
  if (a.score) {
    out += ",\"score\":";
    AppendJsonNumber(out, *a.score);
  }
  if (a.response) {
    out += ",\"response\":";
    AppendJsonString(out, *a.response);
  }
  if (a.errorCode != 0) {
    out += ",\"error\":{\"code\":" + std::to_string(a.errorCode) + ",\"stage\":";
    AppendJsonString(out, StageName(a.errorCode));
    out += '}';
  }
  if (a.hasAlternatives) {
    out += ",\"alternatives\":[";
    for (size_t i = 0; i < a.alternatives.size(); ++i) {
      if (i > 0) out += ',';
      AppendAnswerJson(out, a.alternatives[i]);
    }
    out += ']';
  }
  out += '}';
}

}  // namespace lumen::answer

#endif  // LUMEN_SUPPORT_ANSWER_JSON_H_
