#include "explain/ExplainHost.h"

#include <cstdio>
#include <optional>
#include <string_view>

#include "cli/FileText.h"
#include "cli/ToolError.h"
#include "explain/ExplainFormat.h"
#include "lumen_nlu.hpp"
#include "output/ResultFormat.h"

namespace lumen::cli {

namespace {

// The engine's log pieces, written to descriptors 1 and 2 (which
// RedirectEngineLog points at the engine log's destination) as the
// engine's own log functions write them when no host takes them.
//
// A piece for standard output is a line, except the configuration
// reader's complaint about a text it cannot use, which Process's printf
// form writes without a line end and leaves in stdio's buffer: the build's
// last such piece waits until the build's outcome says which it was.
class EngineLog {
 public:
  enum class Mode { kAll, kStandardError, kNothing };

  lumen::nlu::BuildOptions Options() { return {&EngineLog::Write, this, 0}; }
  void SetMode(Mode mode) { mode_ = mode; }

  void EndBuild(bool built) {
    building_ = false;
    if (!held_) return;
    if (built) {
      Line(stdout, *held_);
    } else {
      std::fwrite(held_->data(), 1, held_->size(), stdout);
    }
    held_.reset();
  }

 private:
  static void Write(void* context, lumen_log_stream stream, const char* text, size_t length) {
    static_cast<EngineLog*>(context)->Take(stream, std::string_view(text, length));
  }

  static void Line(FILE* stream, std::string_view text) {
    std::string line(text);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
  }

  void Take(lumen_log_stream stream, std::string_view text) {
    if (held_) {
      Line(stdout, *held_);
      held_.reset();
    }
    if (stream == LUMEN_LOG_STDERR) {
      if (mode_ != Mode::kNothing) Line(stderr, text);
    } else if (building_) {
      held_ = std::string(text);
    } else if (mode_ == Mode::kAll) {
      Line(stdout, text);
    }
  }

  Mode mode_ = Mode::kAll;
  bool building_ = true;
  std::optional<std::string> held_;
};

// The engine explain works with: built from the configuration file as
// given. The one place that says where the engine comes from.
lumen::nlu::Engine AcquireEngine(const std::string& configFile, const std::string& listsFile,
                                 EngineLog& log) {
  const std::string text = ReadFileText(configFile);
  const std::string lists = listsFile.empty() ? std::string() : ReadFileText(listsFile);
  try {
    lumen::nlu::Engine engine =
        listsFile.empty() ? lumen::nlu::Engine::FromJson(text, log.Options())
                          : lumen::nlu::Engine::FromJsonWithLists(text, lists, log.Options());
    log.EndBuild(true);
    return engine;
  } catch (const lumen::nlu::Error& e) {
    log.EndBuild(false);
    if (e.status() == LUMEN_BAD_CONFIG || e.status() == LUMEN_INVALID_UTF8) {
      throw ToolError(configFile + " is not a usable configuration (lumen-nlu check " + configFile +
                      " lists the problems)");
    }
    throw ToolError(configFile + ": " + e.what());
  }
}

// Parsed in place (its strings stay in json): with --all the object may
// be hundreds of megabytes.
rapidjson::Document ParseExplanation(std::string& json) {
  rapidjson::Document doc;
  doc.ParseInsitu(json.data());
  if (doc.HasParseError() || !doc.IsObject()) {
    throw ToolError("the library's explanation is not a JSON object", kExitFailed);
  }
  return doc;
}

// The answer of an explanation, as ResultJson writes it, without reading all of it (with --all it
// may be hundreds of megabytes): "answer" is its last member, and a quote
// inside a string is always escaped, so the last `,"answer":` is it.
std::string AnswerJsonOfText(const std::string& json) {
  const std::string_view key = ",\"answer\":";
  const size_t at = json.rfind(key);
  rapidjson::Document answer;
  if (at != std::string::npos) {
    answer.Parse<rapidjson::kParseStopWhenDoneFlag>(json.data() + at + key.size(),
                                                    json.size() - at - key.size());
  }
  if (at == std::string::npos || answer.HasParseError() || !answer.IsObject()) {
    throw ToolError("the library's explanation has no answer", kExitFailed);
  }
  return AnswerJson(answer);
}

// lumen_engine_parse's answer as ResultJson writes it.
std::string ParsedAnswerJson(const lumen::nlu::Result& r) {
  NluResult out;
  out.intent = r.intent;
  out.version = r.version;
  out.query = r.query;
  SlotCanonicals canonical;
  SlotEditCounts edits;
  for (const lumen::nlu::Slot& s : r.slots) {
    out.slots.push_back(NluSlot{s.key, s.value, s.start, s.length});
    canonical.push_back(s.canonical);
    edits.push_back(s.edits);
  }
  return ResultJson(out, canonical, std::nullopt, edits);
}

}  // namespace

struct ExplainSession::State {
  EngineLog log;
  lumen::nlu::Engine engine;
  lumen::nlu::Context context;
  State(const std::string& configFile, const std::string& listsFile, lumen::nlu::Context given)
      : engine(AcquireEngine(configFile, listsFile, log)), context(std::move(given)) {}

  std::string Explain(const std::string& query, const lumen_explain_options& options) const {
    return context.empty() ? engine.Explain(query, options)
                           : engine.Explain(query, context, options);
  }
  lumen::nlu::Result Parse(const std::string& query) const {
    return context.empty() ? engine.Parse(query) : engine.Parse(query, context);
  }
};

ExplainSession::ExplainSession(const std::string& configFile, const std::string& listsFile,
                               std::map<std::string, std::string> context)
    : state_(std::make_unique<State>(configFile, listsFile, std::move(context))) {}

ExplainSession::~ExplainSession() = default;

ExplainRun ExplainSession::Explain(const std::string& query, bool json, bool all) {
  EngineLog& log = state_->log;
  const State& engine = *state_;
  ExplainRun run;
  // The explanation's answer lines are left out: the parse after it prints
  // them, as Process does.
  log.SetMode(EngineLog::Mode::kStandardError);
  lumen_explain_options options{};
  options.all = all ? 1 : 0;
  std::string explanation = engine.Explain(query, options);
  if (json) {
    run.output = explanation + "\n";
    run.tracedAnswer = AnswerJsonOfText(explanation);
  } else {
    rapidjson::Document doc = ParseExplanation(explanation);
    std::optional<std::string> text = ExplanationText(doc, all);
    if (!text) {
      // A combination's attempts run past the library's bound: asked again
      // with room for every intent of one more combination.
      log.SetMode(EngineLog::Mode::kNothing);
      options.limit = kExplainShown + doc["intent_count"].GetUint64();
      explanation = engine.Explain(query, options);
      doc = ParseExplanation(explanation);
      text = ExplanationText(doc, all);
      if (!text) throw ToolError("the library's explanation is incomplete", kExitFailed);
    }
    run.output = std::move(*text);
    run.tracedAnswer = AnswerJson(doc["answer"]);
  }
  log.SetMode(EngineLog::Mode::kAll);
  run.processAnswer = ParsedAnswerJson(engine.Parse(query));
  return run;
}

ExplainRun RunExplain(const std::string& configFile, const std::string& query, bool json,
                      bool all) {
  ExplainSession session(configFile);
  return session.Explain(query, json, all);
}

}  // namespace lumen::cli
