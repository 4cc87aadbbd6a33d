// lumen-nlu eval: answers every query of a test set and reports intent
// accuracy, slot precision/recall/F1 (overall and per slot key), a
// per-intent table, why each wrong intent was wrong (from the engine's
// trace), the first failures and latency percentiles; optionally a JUnit
// XML report.
#ifndef LUMEN_NLU_COMMANDS_EVAL_COMMAND_H_
#define LUMEN_NLU_COMMANDS_EVAL_COMMAND_H_

#include <string>

#include "cli/Command.h"
#include "eval/Evaluation.h"

namespace lumen::cli {

class EvalCommand : public Command {
 public:
  CLI::App* Register(CLI::App& app) override;
  int Run(const GlobalOptions& global) override;
  // Every query prints its answer lines: thousands of them would bury the
  // report and the progress bar.
  bool DiscardsEngineLogByDefault() const override { return true; }

 private:
  std::string config_;
  std::string tests_;
  std::string lists_;
  bool json_ = false;
  bool strict_ = false;
  // Asks the installed engine's trace why each wrong intent was wrong.
  void NameCauses(Evaluation& evaluation) const;
  void WriteJUnit(const EvalReport& report) const;

  std::string junit_;
  double minAccuracy_ = -1;  // below 0: no threshold
  double minScore_ = -1;     // below 0: every answer counts as given
  double minSlotF1_ = -1;    // below 0: no threshold
  size_t maxFailures_ = 10;
};

}  // namespace lumen::cli

#endif  // LUMEN_NLU_COMMANDS_EVAL_COMMAND_H_
