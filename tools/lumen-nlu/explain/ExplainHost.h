// explain as a host of the C interface: an engine from the configuration
// file, the trace from lumen_engine_explain, the answer Process gives from
// lumen_engine_parse, and the engine's log where the tool's engine log goes.
#ifndef LUMEN_NLU_EXPLAIN_EXPLAIN_HOST_H_
#define LUMEN_NLU_EXPLAIN_EXPLAIN_HOST_H_

#include <map>
#include <memory>
#include <string>

namespace lumen::cli {

struct ExplainRun {
  std::string output;         // the results: the JSON object and '\n', or the text
  std::string tracedAnswer;   // the explanation's answer, as ResultJson writes it
  std::string processAnswer;  // lumen_engine_parse's answer, the same way
};

// One engine built from a configuration file, explaining any number of
// queries in turn.
class ExplainSession {
 public:
  // Throws ToolError when configFile cannot be read or is not a usable
  // configuration.
  // listsFile (when not empty) holds run-time lists for the templates;
  // every query is explained with context (when not empty).
  explicit ExplainSession(const std::string& configFile, const std::string& listsFile = {},
                          std::map<std::string, std::string> context = {});
  ~ExplainSession();
  ExplainSession(const ExplainSession&) = delete;
  ExplainSession& operator=(const ExplainSession&) = delete;

  ExplainRun Explain(const std::string& query, bool json, bool all);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// One query with an engine of its own.
ExplainRun RunExplain(const std::string& configFile, const std::string& query, bool json, bool all);

}  // namespace lumen::cli

#endif  // LUMEN_NLU_EXPLAIN_EXPLAIN_HOST_H_
