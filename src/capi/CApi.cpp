// lumen_nlu.h: versions, statuses, errors, engines, results and strings.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "capi/CApiObjects.h"
#include "capi/ExplainJson.h"
#include "common/Log.h"
#include "common/Utf8.h"
#include "config/ConfigJsonReader.h"
#include "config/LocalConfigFile.h"
#include "config/NluConfig.h"
#include "engine/BuildEngine.h"
#include "engine/GlobalEngine.h"
#include "engine/QueryPipeline.h"
#include "lint/ConfigLint.h"
#include "lumen_nlu.h"
#include "support/Utf8Text.h"

#define LUMEN_STRINGIFY_(x) #x
#define LUMEN_STRINGIFY(x) LUMEN_STRINGIFY_(x)

static_assert(LUMEN_NLU_VERSION_MAJOR == LUMEN_PROJECT_VERSION_MAJOR &&
                  LUMEN_NLU_VERSION_MINOR == LUMEN_PROJECT_VERSION_MINOR &&
                  LUMEN_NLU_VERSION_PATCH == LUMEN_PROJECT_VERSION_PATCH,
              "lumen_nlu.h's version differs from the project's");

using lumen::capi::Fail;
using lumen::capi::Guarded;
using lumen::capi::ValidText;

namespace {

constexpr char kUnusableConfig[] =
    "the configuration is not usable: not JSON, its root not an object, or a text in it not "
    "UTF-8";

// Why the reader refused text, with line and column as `lumen-nlu check`
// gives them: the linter's "json" error (the parse error or the root's
// type) for the text the reader takes, up to its first zero byte. Run only
// once the reader has refused the text; the general words when the linter
// names nothing.
std::string UnusableConfig(const std::string& text) {
  const std::string read(text.c_str());
  for (const lumen::lint::Finding& f : lumen::lint::LintConfig(read)) {
    if (f.kind != "json" || f.severity != lumen::lint::Finding::Severity::kError) continue;
    std::string why = f.message;
    why = why.substr(0, why.find(": the engine rejects"));
    return "the configuration is not usable at line " + std::to_string(f.line) + ", column " +
           std::to_string(f.column) + ": " + why;
  }
  return kUnusableConfig;
}

// Builds an engine from a configuration under the host's log, starts its
// rule warmer and hands out the one reference.
template <typename MakeConfig>
lumen_status BuildEngine(const lumen_build_options* options, lumen_engine** out,
                         MakeConfig&& makeConfig) {
  const lumen_host_log log = lumen::capi::HostLogOf(options);
  const lumen::LogSink sink = lumen::capi::SinkFor(log);
  const lumen::ScopedLogSink scope(sink);
  std::shared_ptr<lumen::NluEngine> built;
  const lumen_status status = makeConfig(built);
  if (status != LUMEN_OK) return status;
  built->StartRuleWarmer();
  *out = new lumen_engine(std::move(built), log);
  return LUMEN_OK;
}

lumen_status FromJsonText(const std::string& text, const lumen_build_options* options,
                          lumen_engine** engine, lumen_error** error,
                          const lumen::TemplateListMap* lists = nullptr) {
  // The whole text is judged, not only the members the reader takes: a
  // host that hands over bytes that are not UTF-8 hears so, wherever they
  // are. The reader takes the text up to its first zero byte, so does this.
  // Validated in place: a conversion would hold four bytes per character
  // of a text that may be mostly members the engine passes over.
  if (!lumen::IsValidUtf8(std::string_view(text.c_str()))) {
    return Fail(error, LUMEN_INVALID_UTF8, "the configuration text is not UTF-8");
  }
  return BuildEngine(options, engine, [&](std::shared_ptr<lumen::NluEngine>& built) {
    const lumen::NluConfigPtr config = lumen::ParseConfigJson(text);
    if (!config) {
      return Fail(error, LUMEN_BAD_CONFIG, UnusableConfig(text));
    }
    if (lists != nullptr) lumen::ReplaceTemplateLists(*config, *lists);
    built = lumen::BuildEngineFromConfig(*config);
    return LUMEN_OK;
  });
}

// A query's context from its JSON (nothing for NULL): an object of strings,
// its "now" an ISO 8601 date and time with a UTC offset.
lumen_status ReadContext(const char* contextJson, std::optional<lumen::TemplateContext>& context,
                         lumen_error** error) {
  if (contextJson == nullptr) return LUMEN_OK;
  const std::string json(contextJson);
  try {
    (void)lumen::Utf8ToWide(json);
  } catch (const std::range_error&) {
    return Fail(error, LUMEN_INVALID_UTF8, "the context is not UTF-8");
  }
  context = lumen::ParseContextJson(json);
  if (!context)
    return Fail(error, LUMEN_BAD_ARGUMENT, "the context is not a JSON object of strings");
  bool malformed = false;
  (void)lumen::ContextReference(&*context, &malformed);
  if (malformed) {
    return Fail(error, LUMEN_BAD_ARGUMENT,
                "the context's \"now\" is not an ISO 8601 date and time with a UTC offset "
                "(2027-01-04T09:30:00+08:00)");
  }
  return LUMEN_OK;
}

// The explanation of a query, copied for the host.
lumen_status Explain(const lumen_engine* engine, const std::string& text,
                     const lumen::TemplateContext* context, const lumen_explain_options* options,
                     char** json, size_t* jsonLength, lumen_error** error) {
  lumen::capi::ExplainOptions bounds;
  if (options != nullptr) {
    bounds.all = options->all != 0;
    if (options->limit != 0) bounds.shown = options->limit;
  }
  std::string out;
  {
    const lumen::ScopedLogSink scope(engine->sink);
    out = lumen::capi::ExplainJson(*engine->engine, text, bounds, context);
  }
  auto* copy = static_cast<char*>(std::malloc(out.size() + 1));
  if (copy == nullptr) return Fail(error, LUMEN_NO_MEMORY, "out of memory");
  std::memcpy(copy, out.c_str(), out.size() + 1);
  *json = copy;
  if (jsonLength != nullptr) *jsonLength = out.size();
  return LUMEN_OK;
}

// A query answered into a new result.
// Points result's slots into its record and canonical values.
void PointSlots(lumen_result& made) {
  made.slots.reserve(made.record.slots.size());
  for (size_t i = 0; i < made.record.slots.size(); ++i) {
    const NluSlot& slot = made.record.slots[i];
    const std::optional<std::string>& canonical = made.canonical[i];
    made.slots.push_back(lumen_slot{slot.key.c_str(), slot.value.c_str(),
                                    canonical ? canonical->c_str() : nullptr, slot.start,
                                    slot.length});
  }
}

lumen_status Answer(const lumen_engine* engine, const std::string& text,
                    const lumen::TemplateContext* context, lumen_result** result) {
  auto made = std::make_unique<lumen_result>();
  {
    const lumen::ScopedLogSink scope(engine->sink);
    made->record =
        lumen::ProcessQueryWith(engine->engine.get(), text, &made->errorCode, &made->canonical,
                                context, &made->response, &made->score, &made->edits);
  }
  PointSlots(*made);
  *result = made.release();
  return LUMEN_OK;
}

}  // namespace

extern "C" {

const char* lumen_version(void) {
  return LUMEN_STRINGIFY(LUMEN_NLU_VERSION_MAJOR) "." LUMEN_STRINGIFY(
      LUMEN_NLU_VERSION_MINOR) "." LUMEN_STRINGIFY(LUMEN_NLU_VERSION_PATCH);
}

const char* lumen_status_name(lumen_status status) {
  switch (status) {
    case LUMEN_OK: return "ok";
    case LUMEN_BAD_ARGUMENT: return "bad argument";
    case LUMEN_INVALID_UTF8: return "invalid UTF-8";
    case LUMEN_BAD_CONFIG: return "bad configuration";
    case LUMEN_IO: return "input/output error";
    case LUMEN_NO_MEMORY: return "out of memory";
    case LUMEN_INTERNAL: return "internal error";
    case LUMEN_NO_ENGINE: return "no engine";
  }
  return "unknown status";
}

lumen_status lumen_error_status(const lumen_error* error) {
  return error == nullptr ? LUMEN_OK : error->status;
}

const char* lumen_error_message(const lumen_error* error) {
  return error == nullptr ? "" : error->message.c_str();
}

void lumen_error_free(lumen_error* error) { delete error; }

lumen_status lumen_engine_from_json(const char* json, size_t length,
                                    const lumen_build_options* options, lumen_engine** engine,
                                    lumen_error** error) {
  return Guarded(error, [&] {
    if (engine == nullptr || !ValidText(json, length)) {
      return Fail(error, LUMEN_BAD_ARGUMENT,
                  "lumen_engine_from_json: a null pointer or bad length");
    }
    const std::string text = json == nullptr ? std::string() : std::string(json, length);
    return FromJsonText(text, options, engine, error);
  });
}

lumen_status lumen_engine_from_json_with_lists(const char* config, size_t length,
                                               const char* lists_json, size_t lists_length,
                                               const lumen_build_options* options,
                                               lumen_engine** engine, lumen_error** error) {
  return Guarded(error, [&] {
    if (engine == nullptr || !ValidText(config, length) || !ValidText(lists_json, lists_length)) {
      return Fail(error, LUMEN_BAD_ARGUMENT,
                  "lumen_engine_from_json_with_lists: a null pointer or bad length");
    }
    const std::string text = config == nullptr ? std::string() : std::string(config, length);
    if (lists_json == nullptr) return FromJsonText(text, options, engine, error);
    const std::string listsText(lists_json, lists_length);
    if (!lumen::IsValidUtf8(std::string_view(listsText.c_str()))) {
      return Fail(error, LUMEN_INVALID_UTF8, "the lists are not UTF-8");
    }
    const std::optional<lumen::TemplateListMap> lists = lumen::ParseListsJson(listsText);
    if (!lists) return Fail(error, LUMEN_BAD_ARGUMENT, "the lists are not a JSON object of lists");
    return FromJsonText(text, options, engine, error, &*lists);
  });
}

lumen_status lumen_engine_from_file(const char* path, const lumen_build_options* options,
                                    lumen_engine** engine, lumen_error** error) {
  return Guarded(error, [&] {
    if (engine == nullptr || path == nullptr) {
      return Fail(error, LUMEN_BAD_ARGUMENT, "lumen_engine_from_file: a null pointer");
    }
    const std::string name(path);
    try {
      (void)lumen::Utf8ToWide(name);
    } catch (const std::range_error&) {
      return Fail(error, LUMEN_INVALID_UTF8, "lumen_engine_from_file: the path is not UTF-8");
    }
    std::string text;
    if (!lumen::ReadLocalConfigFile(name, text)) {
      return Fail(error, LUMEN_IO, "cannot read the configuration file " + name);
    }
    return FromJsonText(text, options, engine, error);
  });
}

lumen_status lumen_config_version(const char* json, size_t length, int64_t* version,
                                  lumen_error** error) {
  return Guarded(error, [&] {
    if (version == nullptr || !ValidText(json, length)) {
      return Fail(error, LUMEN_BAD_ARGUMENT, "lumen_config_version: a null pointer or bad length");
    }
    const lumen::LogSink silent = lumen::capi::SinkFor(lumen_host_log{});
    const lumen::ScopedLogSink scope(silent);
    const std::string text = json == nullptr ? std::string() : std::string(json, length);
    const lumen::NluConfigPtr config = lumen::ParseConfigJson(text);
    if (!config) {
      return Fail(error, LUMEN_BAD_CONFIG, UnusableConfig(text));
    }
    *version = config->version;
    return LUMEN_OK;
  });
}

lumen_status lumen_engine_from_builder(const lumen_config_builder* builder,
                                       const lumen_build_options* options, lumen_engine** engine,
                                       lumen_error** error) {
  return Guarded(error, [&] {
    if (engine == nullptr || builder == nullptr) {
      return Fail(error, LUMEN_BAD_ARGUMENT, "lumen_engine_from_builder: a null pointer");
    }
    return BuildEngine(options, engine, [&](std::shared_ptr<lumen::NluEngine>& built) {
      // The builder refused every text that is not UTF-8 when it was added.
      const lumen::NluConfig config = lumen::ConfigFromBuildRecord(builder->record);
      built = lumen::BuildEngineFromConfig(config);
      // BuildEngin's line after the build.
      lumen::LogLine("sizeof wchar_t:" + std::to_string(sizeof(lumen::WChar)));
      return LUMEN_OK;
    });
  });
}

void lumen_engine_retain(lumen_engine* engine) {
  if (engine != nullptr) engine->references.fetch_add(1, std::memory_order_relaxed);
}

void lumen_engine_release(lumen_engine* engine) {
  if (engine == nullptr) return;
  if (engine->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete engine;
}

int64_t lumen_engine_version(const lumen_engine* engine) {
  return engine == nullptr ? 0 : engine->engine->version;
}

lumen_status lumen_installed_engine(const lumen_build_options* options, lumen_engine** engine,
                                    lumen_error** error) {
  return Guarded(error, [&] {
    if (engine == nullptr) return Fail(error, LUMEN_BAD_ARGUMENT, "engine is NULL");
    lumen::EnginePtr installed = lumen::CurrentEngine();
    if (!installed) {
      return Fail(error, LUMEN_NO_ENGINE,
                  "no engine is installed: InitEngin or BuildEngin installs one");
    }
    *engine = new lumen_engine(std::move(installed), lumen::capi::HostLogOf(options));
    return LUMEN_OK;
  });
}

int32_t lumen_result_error_code(const lumen_result* result) {
  return result == nullptr ? 0 : result->errorCode;
}

const char* lumen_result_intent(const lumen_result* result) {
  return result == nullptr ? "" : result->record.intent.c_str();
}

int64_t lumen_result_version(const lumen_result* result) {
  return result == nullptr ? 0 : result->record.version;
}

const char* lumen_result_query(const lumen_result* result) {
  return result == nullptr ? "" : result->record.query.c_str();
}

size_t lumen_result_slot_count(const lumen_result* result) {
  return result == nullptr ? 0 : result->slots.size();
}

const lumen_slot* lumen_result_slot(const lumen_result* result, size_t index) {
  if (result == nullptr || index >= result->slots.size()) return nullptr;
  return &result->slots[index];
}

uint32_t lumen_result_slot_edits(const lumen_result* result, size_t index) {
  if (result == nullptr || index >= result->edits.size()) return 0;
  return result->edits[index];
}

const char* lumen_result_response(const lumen_result* result) {
  if (result == nullptr || !result->response) return nullptr;
  return result->response->c_str();
}

void lumen_result_free(lumen_result* result) { delete result; }

double lumen_result_score(const lumen_result* result) {
  return result == nullptr ? 0 : result->score;
}

lumen_status lumen_engine_parse_alternatives(const lumen_engine* engine, const char* query,
                                             const char* context_json, size_t max,
                                             lumen_result_list** list, lumen_error** error) {
  return Guarded(error, [&] {
    if (engine == nullptr || list == nullptr || query == nullptr) {
      return Fail(error, LUMEN_BAD_ARGUMENT, "lumen_engine_parse_alternatives: a null pointer");
    }
    if (max < 1 || max > lumen::NluEngine::kMaxAlternatives) {
      return Fail(error, LUMEN_BAD_ARGUMENT,
                  "lumen_engine_parse_alternatives: max must be from 1 to " +
                      std::to_string(lumen::NluEngine::kMaxAlternatives));
    }
    std::optional<lumen::TemplateContext> context;
    if (const lumen_status read = ReadContext(context_json, context, error); read != LUMEN_OK) {
      return read;
    }
    auto made = std::make_unique<lumen_result_list>();
    std::vector<lumen::AlternativeAnswer> answers;
    const auto fill = [](lumen_result& one, lumen::AlternativeAnswer& answer) {
      one.record = std::move(answer.record);
      one.canonical = std::move(answer.canonical);
      one.response = std::move(answer.response);
      one.score = answer.score;
      one.edits = std::move(answer.edits);
      PointSlots(one);
    };
    {
      const lumen::ScopedLogSink scope(engine->sink);
      lumen::AlternativeAnswer first = lumen::ProcessAlternativesWith(
          engine->engine.get(), std::string(query), max, &made->answer.errorCode, &answers,
          context ? &*context : nullptr);
      fill(made->answer, first);
    }
    made->results.reserve(answers.size());
    for (lumen::AlternativeAnswer& answer : answers) {
      auto one = std::make_unique<lumen_result>();
      one->errorCode = made->answer.errorCode;
      fill(*one, answer);
      made->results.push_back(std::move(one));
    }
    *list = made.release();
    return LUMEN_OK;
  });
}

const lumen_result* lumen_result_list_answer(const lumen_result_list* list) {
  return list == nullptr ? nullptr : &list->answer;
}

size_t lumen_result_list_count(const lumen_result_list* list) {
  return list == nullptr ? 0 : list->results.size();
}

const lumen_result* lumen_result_list_get(const lumen_result_list* list, size_t index) {
  if (list == nullptr || index >= list->results.size()) return nullptr;
  return list->results[index].get();
}

void lumen_result_list_free(lumen_result_list* list) { delete list; }

lumen_status lumen_engine_parse(const lumen_engine* engine, const char* query, size_t length,
                                lumen_result** result, lumen_error** error) {
  return Guarded(error, [&] {
    if (engine == nullptr || result == nullptr || !ValidText(query, length)) {
      return Fail(error, LUMEN_BAD_ARGUMENT, "lumen_engine_parse: a null pointer or bad length");
    }
    const std::string text = query == nullptr ? std::string() : std::string(query, length);
    return Answer(engine, text, nullptr, result);
  });
}

lumen_status lumen_engine_parse_with_context(const lumen_engine* engine, const char* query,
                                             const char* context_json, lumen_result** result,
                                             lumen_error** error) {
  return Guarded(error, [&] {
    if (engine == nullptr || result == nullptr || query == nullptr) {
      return Fail(error, LUMEN_BAD_ARGUMENT, "lumen_engine_parse_with_context: a null pointer");
    }
    std::optional<lumen::TemplateContext> context;
    if (const lumen_status status = ReadContext(context_json, context, error); status != LUMEN_OK) {
      return status;
    }
    return Answer(engine, std::string(query), context ? &*context : nullptr, result);
  });
}

lumen_status lumen_engine_explain(const lumen_engine* engine, const char* query, size_t length,
                                  const lumen_explain_options* options, char** json,
                                  size_t* json_length, lumen_error** error) {
  return Guarded(error, [&] {
    if (engine == nullptr || json == nullptr || !ValidText(query, length)) {
      return Fail(error, LUMEN_BAD_ARGUMENT, "lumen_engine_explain: a null pointer or bad length");
    }
    const std::string text = query == nullptr ? std::string() : std::string(query, length);
    return Explain(engine, text, nullptr, options, json, json_length, error);
  });
}

lumen_status lumen_engine_explain_with_context(const lumen_engine* engine, const char* query,
                                               const char* context_json,
                                               const lumen_explain_options* options, char** json,
                                               size_t* json_length, lumen_error** error) {
  return Guarded(error, [&] {
    if (engine == nullptr || json == nullptr || query == nullptr) {
      return Fail(error, LUMEN_BAD_ARGUMENT, "lumen_engine_explain_with_context: a null pointer");
    }
    std::optional<lumen::TemplateContext> context;
    if (const lumen_status status = ReadContext(context_json, context, error); status != LUMEN_OK) {
      return status;
    }
    return Explain(engine, std::string(query), context ? &*context : nullptr, options, json,
                   json_length, error);
  });
}

void lumen_string_free(char* text) { std::free(text); }

}  // extern "C"
