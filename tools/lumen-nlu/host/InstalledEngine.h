// The engine the exports installed, asked through the C interface.
//
// libCorvelLumenNlu.so forwards its exports to liblumen_nlu.so, so the
// engine InitEngin installed (from the stored copy or the file, with the
// update thread running) is also an object of the C interface: asked
// there, a query gets the same answer and the same engine log lines as
// from Process, and the pipeline's error code besides. A library that
// holds an engine of its own (another build, named with --library) has no
// such object; the answers then come from Process, without error codes.
#ifndef LUMEN_NLU_HOST_INSTALLED_ENGINE_H_
#define LUMEN_NLU_HOST_INSTALLED_ENGINE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CorvelLumenNlu.h"
#include "host/EngineLibrary.h"
#include "lumen_nlu.hpp"
#include "output/ResultFormat.h"

namespace lumen::cli {

struct EngineAnswer {
  NluResult result;
  int32_t errorCode = 0;  // 0, or the failed stage's code (-1 tagger, -2 parser, -3 ranker)
  // Each slot's canonical value, beside result (NluResult has no room for
  // it); empty when the answer came from Process.
  SlotCanonicals canonical;
  // The "response" of the template group that answered, if any.
  std::optional<std::string> response;
  double score = 0;      // lumen_result_score; 0 when the answer came from Process
  SlotEditCounts edits;  // lumen_result_slot_edits; empty when the answer came from Process
  // With AskAlternatives: the query's alternatives, the first the answer.
  std::vector<ScoredResult> alternatives;
};

class InstalledEngine {
 public:
  // Takes the engine library installed; call after InitEngin or BuildEngin.
  // With engineLogDropped (--quiet) the engine's lines of these queries are
  // not written at all instead of being written to /dev/null.
  explicit InstalledEngine(const EngineLibrary& library, bool engineLogDropped = false);

  // The answer to query. The engine's log lines go where Process would
  // print them (descriptors 1 and 2, which the tool points at the engine
  // log), byte for byte.
  EngineAnswer Ask(const std::string& query) const;
  // The same with the query's context for the templates (null: none). A
  // library with an engine of its own answers without it.
  EngineAnswer Ask(const std::string& query, const lumen::nlu::Context* context) const;

  // The answer with up to max (1..16) alternatives
  // (lumen_engine_parse_alternatives). A library with an engine of its own
  // answers through Process, without alternatives.
  EngineAnswer AskAlternatives(const std::string& query, const lumen::nlu::Context* context,
                               size_t max) const;

  // From now on, answers come from an engine built from configText with the
  // run-time lists listsText (lumen_engine_from_json_with_lists), logging
  // as the installed one. Throws ToolError when it cannot be built.
  void UseLists(const std::string& configText, const std::string& listsText,
                bool engineLogDropped = false);

  // False when the answers come from Process (no error codes).
  bool knowsErrorCodes() const { return static_cast<bool>(engine_); }

  // The engine as an object of the C interface; empty without one.
  const lumen::nlu::Engine& engine() const { return engine_; }

 private:
  const EngineLibrary& library_;
  lumen::nlu::Engine engine_;
};

}  // namespace lumen::cli

#endif  // LUMEN_NLU_HOST_INSTALLED_ENGINE_H_
