// lumen-nlu serve: answers queries over HTTP (serve/), reloads the
// configuration on SIGHUP and stops cleanly on SIGTERM or SIGINT.
#ifndef LUMEN_NLU_COMMANDS_SERVE_COMMAND_H_
#define LUMEN_NLU_COMMANDS_SERVE_COMMAND_H_

#include <string>
#include <vector>

#include "cli/Command.h"

namespace lumen::cli {

class ServeCommand : public Command {
 public:
  CLI::App* Register(CLI::App& app) override;
  int Run(const GlobalOptions& global) override;

 private:
  std::string config_;
  std::string listen_ = "127.0.0.1:8080";
  bool allowRemote_ = false;
  std::string tokenFile_;
  bool noServices_ = false;
  bool strict_ = false;
  bool intentMetrics_ = false;
  std::string state_;
  std::string gray_;
  size_t maxBody_ = 1024 * 1024;
  unsigned timeout_ = 10;
  unsigned maxConnections_ = 1024;
  unsigned threads_ = 0;  // 0: one per core
  std::vector<std::string> allowHosts_;
  std::string corsOrigin_;
  unsigned headerTimeout_ = 5;
  unsigned maxConnectionsPerIp_ = 128;  // 0: no limit
  size_t maxExplainBody_ = 64 * 1024;
  size_t maxExplainBytes_ = 1024 * 1024;
  unsigned maxExplains_ = 0;  // 0: the thread count
};

}  // namespace lumen::cli

#endif  // LUMEN_NLU_COMMANDS_SERVE_COMMAND_H_
