// lumen_nlu.hpp: a header-only C++ wrapper over the C interface of
// lumen_nlu.h (link with -llumen_nlu; C++17 or later). It adds no behaviour
// of its own: every call is one call of the C interface.
//
//   auto engine = lumen::nlu::Engine::FromFile("music_en.json");
//   lumen::nlu::Result r = engine.Parse("play imagine");  // r.intent == "play_song"
//   for (const lumen::nlu::Finding& f : lumen::nlu::CheckConfig(text)) ...
//
// Errors are exceptions: lumen::nlu::Error (a std::runtime_error) carries
// the call's lumen_status and its message. A failed build or a bad argument
// is rare and leaves nothing to use, so an exception lets the usual path
// read as values; the C++20 this header also compiles under has no
// std::expected. A query that the pipeline fails (not UTF-8, a stage's
// limit) is not an error: Parse returns its Result with errorCode set, as
// the C interface does. std::bad_alloc from the wrapper's own copies passes
// through as it is.
//
// Engine is a reference to an immutable engine: copying it retains the
// engine (lumen_engine_retain), destroying it releases it, and copies may
// be used from any number of threads at once. A moved-from Engine is
// empty; calling it throws Error with LUMEN_BAD_ARGUMENT.
//
// Logging: BuildOptions carries the C callback and its context unchanged
// (see lumen_log_fn); the context must outlive every copy of the engine.
// With no callback (the default) the engine prints nothing, anywhere.
#ifndef LUMEN_NLU_HPP_
#define LUMEN_NLU_HPP_

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lumen_nlu.h"

namespace lumen::nlu {

class Error : public std::runtime_error {
 public:
  Error(lumen_status status, const std::string& message)
      : std::runtime_error(message), status_(status) {}
  lumen_status status() const noexcept { return status_; }

 private:
  lumen_status status_;
};

namespace detail {

// Throws Error for a failed status, taking over (and freeing) error. A
// reference, read after the call that sets it: Check(f(&error), error).
inline void Check(lumen_status status, lumen_error*& error) {
  if (status == LUMEN_OK) return;
  std::string message = error != nullptr ? lumen_error_message(error) : lumen_status_name(status);
  lumen_error_free(error);
  throw Error(status, message);
}

}  // namespace detail

struct Slot {
  std::string key;
  std::string value;
  int64_t start = 0;  // in code points of the query
  int64_t length = 0;
  // The value as the configuration's "values" or "valueKinds" name it
  // ("living room", "25", "PT1H30M"); empty when nothing resolved.
  std::optional<std::string> canonical;
  // The edits it took to match its vocabulary word (the option "fuzzy"); 0
  // when it matched as written.
  uint32_t edits = 0;
  // start is -1 and length 0 for a slot with no place in the query (a
  // template's constant or context slot).
  bool placed() const noexcept { return start >= 0; }
};

struct Result {
  std::string intent;  // "unknown" when nothing matched, "" when the query failed
  int64_t version = 0;
  std::string query;
  std::vector<Slot> slots;
  int32_t errorCode = 0;  // 0, or the pipeline's failure (-1 tagger, -2 parser, -3 ranker)
  // The "response" of the template group that answered, if it has one.
  std::optional<std::string> response;
  // In [0, 1], never rising along a query's alternatives (lumen_result_score).
  double score = 0;
};

// A query's context for the templates: names to strings.
using Context = std::map<std::string, std::string>;

using BuildOptions = lumen_build_options;

class ConfigBuilder;

class Engine {
 public:
  static Engine FromJson(std::string_view json, const BuildOptions& options = {}) {
    lumen_engine* engine = nullptr;
    lumen_error* error = nullptr;
    detail::Check(lumen_engine_from_json(json.data(), json.size(), &options, &engine, &error),
                  error);
    return Engine(engine);
  }

  // path: UTF-8; it ends at its first zero byte.
  static Engine FromFile(const std::string& path, const BuildOptions& options = {}) {
    lumen_engine* engine = nullptr;
    lumen_error* error = nullptr;
    detail::Check(lumen_engine_from_file(path.c_str(), &options, &engine, &error), error);
    return Engine(engine);
  }

  // The engine the four exports of CorvelLumenNlu.h installed (Error with
  // LUMEN_NO_ENGINE when there is none); see lumen_installed_engine.
  static Engine Installed(const BuildOptions& options = {}) {
    lumen_engine* engine = nullptr;
    lumen_error* error = nullptr;
    detail::Check(lumen_installed_engine(&options, &engine, &error), error);
    return Engine(engine);
  }

  Engine() noexcept = default;
  Engine(const Engine& other) noexcept : engine_(other.engine_) { lumen_engine_retain(engine_); }
  Engine(Engine&& other) noexcept : engine_(std::exchange(other.engine_, nullptr)) {}
  Engine& operator=(Engine other) noexcept {
    std::swap(engine_, other.engine_);
    return *this;
  }
  ~Engine() { lumen_engine_release(engine_); }

  explicit operator bool() const noexcept { return engine_ != nullptr; }
  int64_t Version() const noexcept { return lumen_engine_version(engine_); }

  // An engine whose template lists named in listsJson (a JSON object of
  // lists) replace the configuration's; see lumen_engine_from_json_with_lists.
  static Engine FromJsonWithLists(std::string_view json, std::string_view listsJson,
                                  const BuildOptions& options = {}) {
    lumen_engine* engine = nullptr;
    lumen_error* error = nullptr;
    detail::Check(lumen_engine_from_json_with_lists(json.data(), json.size(), listsJson.data(),
                                                    listsJson.size(), &options, &engine, &error),
                  error);
    return Engine(engine);
  }

  // The answer to query (it ends at its first zero byte).
  Result Parse(std::string_view query) const {
    lumen_result* result = nullptr;
    lumen_error* error = nullptr;
    detail::Check(lumen_engine_parse(engine_, query.data(), query.size(), &result, &error), error);
    return Take(result);
  }

  // The same with the query's context (lumen_engine_parse_with_context).
  Result Parse(std::string_view query, const Context& context) const {
    const std::string json = ContextJson(context);
    const std::string text(query);
    lumen_result* result = nullptr;
    lumen_error* error = nullptr;
    detail::Check(
        lumen_engine_parse_with_context(engine_, text.c_str(), json.c_str(), &result, &error),
        error);
    return Take(result);
  }

  // The answer Parse gives, and in alternatives up to max (1..16) answers
  // to query in the ranker's order, the first that answer
  // (lumen_engine_parse_alternatives); alternatives is empty for
  // "unknown" and for a failed query.
  Result ParseAlternatives(std::string_view query, size_t max, std::vector<Result>& alternatives,
                           const Context* context = nullptr) const {
    const std::string text(query);
    const std::string json = context != nullptr ? ContextJson(*context) : std::string();
    lumen_result_list* list = nullptr;
    lumen_error* error = nullptr;
    detail::Check(
        lumen_engine_parse_alternatives(
            engine_, text.c_str(), context != nullptr ? json.c_str() : nullptr, max, &list, &error),
        error);
    Result answer;
    alternatives.clear();
    try {
      answer = Copy(lumen_result_list_answer(list));
      const size_t count = lumen_result_list_count(list);
      alternatives.reserve(count);
      for (size_t i = 0; i < count; ++i)
        alternatives.push_back(Copy(lumen_result_list_get(list, i)));
    } catch (...) {
      lumen_result_list_free(list);
      throw;
    }
    lumen_result_list_free(list);
    return answer;
  }

 private:
  static std::string ContextJson(const Context& context) {
    std::string json = "{";
    for (const auto& [name, value] : context) {
      if (json.size() > 1) json += ',';
      AppendJsonString(json, name);
      json += ':';
      AppendJsonString(json, value);
    }
    json += '}';
    return json;
  }

  static void AppendJsonString(std::string& out, const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
      const auto u = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') {
        out += '\\';
        out += c;
      } else if (u < 0x20) {
        out += "\\u00";
        out += kHex[u >> 4];
        out += kHex[u & 15];
      } else {
        out += c;
      }
    }
    out += '"';
  }

  // A copy of the answer in result.
  static Result Copy(const lumen_result* result) {
    Result out;
    out.intent = lumen_result_intent(result);
    out.version = lumen_result_version(result);
    out.query = lumen_result_query(result);
    out.errorCode = lumen_result_error_code(result);
    out.score = lumen_result_score(result);
    const size_t count = lumen_result_slot_count(result);
    out.slots.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      const lumen_slot* slot = lumen_result_slot(result, i);
      Slot copy{slot->key,    slot->value,  slot->start,
                slot->length, std::nullopt, lumen_result_slot_edits(result, i)};
      if (slot->canonical != nullptr) copy.canonical = slot->canonical;
      out.slots.push_back(std::move(copy));
    }
    if (const char* response = lumen_result_response(result)) out.response = response;
    return out;
  }

  // The answer in result, which it frees.
  static Result Take(lumen_result* result) {
    Result out;
    try {
      out = Copy(result);
    } catch (...) {
      lumen_result_free(result);
      throw;
    }
    lumen_result_free(result);
    return out;
  }

 public:
  // What the pipeline did for query, as one JSON object (lumen_engine_explain);
  // the default options bound its lists, {1} (all) lists everything.
  std::string Explain(std::string_view query, const lumen_explain_options& options = {}) const {
    char* json = nullptr;
    size_t length = 0;
    lumen_error* error = nullptr;
    detail::Check(
        lumen_engine_explain(engine_, query.data(), query.size(), &options, &json, &length, &error),
        error);
    std::string out;
    try {
      out.assign(json, length);
    } catch (...) {
      lumen_string_free(json);
      throw;
    }
    lumen_string_free(json);
    return out;
  }

  // The same with the query's context (lumen_engine_explain_with_context).
  std::string Explain(std::string_view query, const Context& context,
                      const lumen_explain_options& options = {}) const {
    const std::string text(query);
    const std::string json = ContextJson(context);
    char* out = nullptr;
    size_t length = 0;
    lumen_error* error = nullptr;
    detail::Check(lumen_engine_explain_with_context(engine_, text.c_str(), json.c_str(), &options,
                                                    &out, &length, &error),
                  error);
    std::string copy;
    try {
      copy.assign(out, length);
    } catch (...) {
      lumen_string_free(out);
      throw;
    }
    lumen_string_free(out);
    return copy;
  }

  // The C handle, still owned by this Engine.
  const lumen_engine* get() const noexcept { return engine_; }

 private:
  friend class ConfigBuilder;
  explicit Engine(lumen_engine* engine) noexcept : engine_(engine) {}

  lumen_engine* engine_ = nullptr;
};

// A host-built configuration (BuildEngin's record); every text UTF-8,
// refused with Error(LUMEN_INVALID_UTF8) when it is added otherwise.
// Move-only; one thread at a time.
class ConfigBuilder {
 public:
  ConfigBuilder() {
    lumen_error* error = nullptr;
    detail::Check(lumen_config_builder_new(&builder_, &error), error);
  }
  ConfigBuilder(const ConfigBuilder&) = delete;
  ConfigBuilder& operator=(const ConfigBuilder&) = delete;
  ConfigBuilder(ConfigBuilder&& other) noexcept
      : builder_(std::exchange(other.builder_, nullptr)) {}
  ConfigBuilder& operator=(ConfigBuilder&& other) noexcept {
    std::swap(builder_, other.builder_);
    return *this;
  }
  ~ConfigBuilder() { lumen_config_builder_free(builder_); }

  ConfigBuilder& AddWord(std::string_view vocabulary, std::string_view word) {
    return Add(lumen_config_builder_add_word, vocabulary, word);
  }
  ConfigBuilder& AddPattern(std::string_view vocabulary, std::string_view pattern) {
    return Add(lumen_config_builder_add_pattern, vocabulary, pattern);
  }
  ConfigBuilder& AddVariable(std::string_view key, std::string_view value) {
    return Add(lumen_config_builder_add_variable, key, value);
  }
  ConfigBuilder& AddIntent(std::string_view key, std::string_view name) {
    return Add(lumen_config_builder_add_intent, key, name);
  }
  ConfigBuilder& AddSlot(std::string_view intentKey, std::string_view slotName,
                         std::string_view tag) {
    lumen_error* error = nullptr;
    detail::Check(
        lumen_config_builder_add_slot(builder_, intentKey.data(), intentKey.size(), slotName.data(),
                                      slotName.size(), tag.data(), tag.size(), &error),
        error);
    return *this;
  }
  ConfigBuilder& AddRule(std::string_view intentKey, std::string_view rule) {
    return Add(lumen_config_builder_add_rule, intentKey, rule);
  }

  // An engine of this configuration (version 0); the builder stays usable.
  Engine Build(const BuildOptions& options = {}) const {
    lumen_engine* engine = nullptr;
    lumen_error* error = nullptr;
    detail::Check(lumen_engine_from_builder(builder_, &options, &engine, &error), error);
    return Engine(engine);
  }

 private:
  using AddFn = lumen_status (*)(lumen_config_builder*, const char*, size_t, const char*, size_t,
                                 lumen_error**);
  ConfigBuilder& Add(AddFn add, std::string_view first, std::string_view second) {
    lumen_error* error = nullptr;
    detail::Check(add(builder_, first.data(), first.size(), second.data(), second.size(), &error),
                  error);
    return *this;
  }

  lumen_config_builder* builder_ = nullptr;
};

// One finding of CheckConfig (lumen_finding as values).
struct Finding {
  lumen_finding_severity severity = LUMEN_FINDING_WARNING;
  std::string kind;  // "json", "utf8", "type", "rule", ...
  std::string message;
  size_t offset = 0;  // bytes from the start of the text
  size_t line = 1;    // 1-based
  size_t column = 1;  // 1-based, in characters of its line
};

// The findings for a configuration text, in lumen_check_config's order:
// what is wrong with the text is a finding, never an Error; the empty
// vector for a clean configuration.
inline std::vector<Finding> CheckConfig(std::string_view json) {
  lumen_findings* findings = nullptr;
  lumen_error* error = nullptr;
  detail::Check(lumen_check_config(json.data(), json.size(), &findings, &error), error);
  std::vector<Finding> out;
  try {
    const size_t count = lumen_findings_count(findings);
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      const lumen_finding* f = lumen_findings_get(findings, i);
      out.push_back(Finding{f->severity, f->kind, f->message, f->offset, f->line, f->column});
    }
  } catch (...) {
    lumen_findings_free(findings);
    throw;
  }
  lumen_findings_free(findings);
  return out;
}

}  // namespace lumen::nlu

#endif  // LUMEN_NLU_HPP_
