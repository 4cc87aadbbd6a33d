#include "commands/ServeCommand.h"

#include <malloc.h>
#include <pthread.h>
#include <signal.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "cli/EngineSetup.h"
#include "cli/ExitCodes.h"
#include "cli/FileText.h"
#include "cli/ToolError.h"
#include "commands/ServiceFlags.h"
#include "commands/StrictCheck.h"
#include "host/InstalledEngine.h"
#include "host/StoredCopyNotice.h"
#include "lumen_nlu.h"
#include "lumen_nlu.hpp"
#include "output/StandardStreams.h"
#include "serve/HttpServer.h"
#include "serve/Routes.h"
#include "serve/ServeApi.h"
#include "support/ServiceKeys.h"

namespace lumen::cli {

namespace {

// The width the footer's list of endpoints is wrapped at.
constexpr size_t kHelpWidth = 90;
// How long a stop lets the requests in flight finish.
constexpr auto kStopGrace = std::chrono::seconds(5);
// How long the update run of the last start or reload may go on at exit.
constexpr auto kUpdateRunGrace = std::chrono::seconds(2);

struct ListenAddress {
  std::string host;
  // ParseListen leaves a value from 0 to 65535 here; 0 asks for a free port.
  int port = 0;
};

// "HOST:PORT" or "[V6]:PORT".
ListenAddress ParseListen(const std::string& text) {
  // Splits at the last colon, since an IPv6 host has colons of its own: "[::1]:8080" gives the
  // host "[::1]" and the port "8080".
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon + 1 == text.size()) {
    throw ToolError("--listen " + text + ": expected HOST:PORT (127.0.0.1:8080, [::1]:0)");
  }
  ListenAddress address;
  address.host = text.substr(0, colon);
  if (address.host.size() >= 2 && address.host.front() == '[' && address.host.back() == ']') {
    address.host = address.host.substr(1, address.host.size() - 2);
  }
  const std::string port = text.substr(colon + 1);
  // The order of the tests matters. With an empty port refused above and at most five digits let
  // through, stoi can neither throw nor overflow; "99999" gets that far and is then refused as too
  // large.
  if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
      std::stoi(port) > 65535) {
    throw ToolError("--listen " + text + ": the port is not a number from 0 to 65535");
  }
  address.port = std::stoi(port);
  // Tested after the brackets are removed, so both ":8080" and "[]:8080" are refused.
  if (address.host.empty()) throw ToolError("--listen " + text + ": no host");
  return address;
}

// Puts back the brackets ParseListen removed: in a URL, "::1" needs them to keep its colons apart
// from the port's.
std::string UrlHost(const std::string& host) {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

// Trailing blanks and line ends are cut first, so the newline most editors add does not count as a
// second line: "abc\n" gives "abc", while "abc\ndef\n" is refused. Blanks at the front stay part
// of the token. A file of nothing but blanks is an error, so asking for a token never ends in an
// empty one.
std::string ReadToken(const std::string& file) {
  std::string token = ReadFileText(file);
  while (!token.empty() && (token.back() == '\n' || token.back() == '\r' || token.back() == ' ' ||
                            token.back() == '\t')) {
    token.pop_back();
  }
  if (token.empty()) throw ToolError("--token-file " + file + " is empty");
  if (token.find_first_of("\r\n") != std::string::npos) {
    throw ToolError("--token-file " + file + " holds more than one line");
  }
  return token;
}

// An --allow-host name as a Host header's is compared: lower case, no port.
std::string AllowedHost(const std::string& name) {
  std::string out;
  for (const char c : name) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (out.empty() || out.find_first_of(" \t/") != std::string::npos) {
    throw ToolError("--allow-host " + name + ": expected a host name or address (app.example)");
  }
  if (out.front() == '[') return out;
  if (std::count(out.begin(), out.end(), ':') >= 2) return "[" + out + "]";  // a bare IPv6
  return out.substr(0, out.find(':'));
}

// An --cors-origin: scheme://host[:port], as a browser's Origin header
// spells it.
std::string CorsOrigin(std::string origin) {
  while (!origin.empty() && origin.back() == '/') origin.pop_back();
  const size_t scheme = origin.find("://");
  if (scheme == std::string::npos || scheme == 0 || scheme + 3 == origin.size() ||
      origin.find('/', scheme + 3) != std::string::npos) {
    throw ToolError("--cors-origin " + origin +
                    ": expected scheme://host[:port] (https://app.example)");
  }
  return origin;
}

// The engine installed now, with its version.
std::shared_ptr<const InstalledEngine> TakeEngine(const EngineLibrary& library, bool quiet) {
  return std::make_shared<const InstalledEngine>(library, quiet);
}

// What a start would build now, tried first: the stored copy when there
// is one that reads as a configuration (as InitEngin prefers it), else the
// file. Empty when it builds; else why not.
std::string TryLoad(HostServices* services, const std::string& config) {
  std::optional<std::string> stored;
  if (services != nullptr && services->storage() != nullptr) {
    try {
      stored = services->storage()->Read(kStoredConfigKey);
    } catch (const ToolError&) {
      stored.reset();  // the engine's own read reports the database's trouble
    }
  }
  if (stored && !stored->empty()) {
    int64_t version = 0;
    // A stored copy whose version cannot be read is passed over, and the file is tried instead.
    // One that has a version but does not build is reported as the failure, without a fallback to
    // the file.
    if (lumen_config_version(stored->data(), stored->size(), &version, nullptr) == LUMEN_OK) {
      try {
        (void)lumen::nlu::Engine::FromJson(*stored);
        // The trial engine is dropped at once; only whether it builds matters. Success here ends
        // the check, so a broken --config file goes unnoticed while a usable stored copy exists.
        return "";
      } catch (const lumen::nlu::Error& e) {
        return "the stored copy in " + services->storage()->path() + ": " + e.what();
      }
    }
  }
  try {
    (void)lumen::nlu::Engine::FromFile(config);
    return "";
  } catch (const lumen::nlu::Error& e) {
    return config + ": " + e.what();
  }
}

// Loads the configuration again as a start does and hands the new engine
// to api. The load is tried first, off to the side: one that would not
// build leaves the running engine (InitEngin is not called, as it would
// install nothing) and says why in one line.
void Reload(const EngineLibrary& library, const std::string& config, HostServices* services,
            bool quiet, bool strict, ServeApi& api) {
  const int64_t oldVersion = api.version();
  std::string why = TryLoad(services, config);
  // --strict holds at a reload too: check's errors keep the running engine.
  if (const std::string errors = strict && why.empty() ? StrictErrors(services, config) : "";
      !errors.empty()) {
    why = "--strict: " + errors.substr(0, errors.find('\n'));
    if (errors.find('\n') + 1 < errors.size()) why += " (and more: run 'lumen-nlu check')";
  }
  if (!why.empty()) {
    Message("reload failed: " + why + "; still answering with version " +
            std::to_string(oldVersion));
    return;
  }
  library.InitEngin(config);
  const int64_t version = library.EngineVersion();
  api.SetEngine(TakeEngine(library, quiet), version);
  Message("reloaded: answering with version " + std::to_string(version) + " (was " +
          std::to_string(oldVersion) + ")");
}

}  // namespace

CLI::App* ServeCommand::Register(CLI::App& app) {
  CLI::App* sub = app.add_subcommand("serve", "Answer queries over HTTP (JSON), with a playground");
  sub->add_option("--config", config_,
                  "The JSON configuration file (the local file InitEngin gets)")
      ->required()
      ->check(CLI::ExistingFile)
      ->type_name("FILE");
  sub->add_option("--listen", listen_, "Address to listen on; port 0 picks a free port")
      ->type_name("HOST:PORT")
      ->capture_default_str();
  sub->add_flag("--allow-remote", allowRemote_,
                "Allow listening on an address that is not loopback");
  sub->add_option("--token-file", tokenFile_,
                  "Require 'Authorization: Bearer TOKEN' on /v1/* and /metrics, TOKEN the "
                  "file's one line")
      ->check(CLI::ExistingFile)
      ->type_name("FILE");
  AddServiceFlags(*sub, noServices_, state_, gray_);
  AddStrictFlag(*sub, strict_);
  sub->add_flag("--intent-metrics", intentMetrics_,
                "/metrics also counts the answers by intent (lumen_nlu_answers_total{intent}: "
                "the configuration's intents and \"unknown\")");
  sub->add_option("--max-body", maxBody_, "Largest request body in bytes; larger ones get 413")
      ->check(CLI::Range(size_t{1}, size_t{1} << 30))
      ->capture_default_str();
  sub->add_option("--timeout", timeout_, "Seconds a connection may stay silent before it is closed")
      ->check(CLI::Range(1u, 3600u))
      ->capture_default_str();
  sub->add_option("--max-connections", maxConnections_, "Connections open at once")
      ->check(CLI::Range(1u, 1000000u))
      ->capture_default_str();
  sub->add_option("--threads", threads_, "Worker threads (default: one per core)")
      ->check(CLI::Range(1u, 1024u));
  sub->add_option("--allow-host", allowHosts_,
                  "A Host name the server answers for besides loopback ones (repeatable); with "
                  "--allow-remote, the only names it answers for")
      ->type_name("NAME");
  sub->add_option("--cors-origin", corsOrigin_,
                  "The one origin (https://app.example) a page of another site may call from")
      ->type_name("ORIGIN");
  sub->add_option("--header-timeout", headerTimeout_,
                  "Seconds a request's whole header may take to arrive")
      ->check(CLI::Range(1u, 3600u))
      ->capture_default_str();
  sub->add_option("--max-connections-per-ip", maxConnectionsPerIp_,
                  "Connections open at once from one client address; 0 for no limit (behind a "
                  "proxy they all share its address)")
      ->check(CLI::Range(0u, 1000000u))
      ->capture_default_str();
  sub->add_option("--max-explain-body", maxExplainBody_,
                  "Largest /v1/explain request body in bytes; larger ones get 413")
      ->check(CLI::Range(size_t{1}, size_t{1} << 30))
      ->capture_default_str();
  sub->add_option("--max-explain-bytes", maxExplainBytes_,
                  "Largest trace /v1/explain answers, in bytes; a larger one gets 413")
      ->check(CLI::Range(size_t{1}, size_t{1} << 32))
      ->capture_default_str();
  sub->add_option("--max-explains", maxExplains_,
                  "Traces built at once; more get 503 (default: the thread count)")
      ->check(CLI::Range(1u, 1024u));
  sub->footer(
      RoutesHelp(ServeApi::Routes(), kHelpWidth) +
      "Once listening it prints 'listening on http://HOST:PORT' on standard output; one access\n"
      "line per request goes to standard error. SIGHUP loads the configuration again as a\n"
      "start does (the stored copy first, then --config) and swaps the engine; SIGTERM or\n"
      "SIGINT stop accepting, let the requests in flight finish (5 s at most) and exit 0.\n"
      "See docs/serving.md.");
  return sub;
}

int ServeCommand::Run(const GlobalOptions& global) {
  // Before any thread starts (the engine's update thread, the server's
  // pool): every thread inherits the mask, and this thread takes the
  // signals with sigwait.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGHUP);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  if (pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) {
    throw ToolError("cannot block the signals serve waits for");
  }
  ::signal(SIGPIPE, SIG_IGN);
  // A long-running server gives memory back after a large request: fixed
  // thresholds (glibc raises them after every large free otherwise, up to
  // 32 MiB), so that large blocks are mapped and unmapped on their own and
  // the free top of each thread's arena is returned past 1 MiB.
  ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  ::mallopt(M_TRIM_THRESHOLD, 1024 * 1024);

  const ListenAddress address = ParseListen(listen_);
  if (!allowRemote_ && !IsLoopbackHost(address.host)) {
    throw ToolError("--listen " + listen_ +
                    " is not a loopback address; add --allow-remote to serve other hosts "
                    "(and put TLS in front, see docs/serving.md)");
  }
  const bool loopback = IsLoopbackHost(address.host);
  ServePolicy policy;
  policy.token = tokenFile_.empty() ? "" : ReadToken(tokenFile_);
  for (const std::string& name : allowHosts_) policy.allowHosts.push_back(AllowedHost(name));
  // On loopback every request names a loopback Host or an allowed one (a
  // page of a rebound name cannot read the server); elsewhere the Host is
  // checked when names are given.
  policy.checkHost = loopback || !policy.allowHosts.empty();
  policy.loopbackHosts = loopback;
  if (!corsOrigin_.empty()) policy.corsOrigin = CorsOrigin(corsOrigin_);
  policy.maxBody = maxBody_;
  policy.maxExplainBody = maxExplainBody_;
  policy.intentMetrics = intentMetrics_;
  policy.configFile = config_;
  policy.maxExplainBytes = maxExplainBytes_;
  const unsigned threads =
      threads_ != 0 ? threads_ : std::max(1u, std::thread::hardware_concurrency());
  policy.maxExplains = maxExplains_ != 0 ? maxExplains_ : threads;

  HostServices* services = AnsweringServices(noServices_, state_, gray_, config_);
  if (strict_) RequireStrict(services, config_);
  const std::optional<int64_t> stored = StoredCopyVersion(services);
  const EngineLibrary library = StartEngine(global, config_, services);
  NoteStoredCopy(stored, library, services, config_);
  ServeApi api(TakeEngine(library, global.quiet), library.EngineVersion(), std::move(policy));

  int port = 0;
  const int fd = ListenOn(address.host, address.port, &port);
  HttpLimits limits;
  limits.maxBodyBytes = maxBody_;
  limits.timeoutSeconds = timeout_;
  limits.maxConnections = maxConnections_;
  limits.threads = threads;
  limits.headerTimeoutSeconds = headerTimeout_;
  limits.maxConnectionsPerIp = maxConnectionsPerIp_;
  limits.bodyLimitOf = [&api](std::string_view path) { return api.BodyLimitOf(path); };
  HttpServer server(
      fd, limits, [&api](const HttpRequest& request) { return api.Handle(request); },
      [&api](const RequestRecord& record) { api.Finished(record); });
  api.SetInFlight([&server] { return server.inFlight(); });

  WriteResult("listening on http://" + UrlHost(address.host) + ":" + std::to_string(port) + "\n");
  FlushResults();

  for (;;) {
    int signal = 0;
    if (sigwait(&signals, &signal) != 0) continue;
    if (signal == SIGHUP) {
      Reload(library, config_, services, global.quiet, strict_, api);
      continue;
    }
    break;
  }
  server.StopAccepting();
  if (!server.WaitIdle(std::chrono::steady_clock::now() + kStopGrace)) {
    Message("stopping with " + std::to_string(server.inFlight()) +
            " requests unfinished after 5 s");
  }
  server.Stop();
  if (services != nullptr) services->Shutdown(std::chrono::steady_clock::now() + kUpdateRunGrace);
  return kExitSuccess;
}

}  // namespace lumen::cli
