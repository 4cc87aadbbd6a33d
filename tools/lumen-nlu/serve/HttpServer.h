// An HTTP/1.1 server over libmicrohttpd (Debian's libmicrohttpd-dev), a
// mature C library that copes with slow and hostile clients itself: it
// bounds the connections (in all and per client address), times out idle
// ones, parses requests strictly and runs its own pool of polling threads.
// This class adds what the tool needs: a deadline for each request's
// header, room kept for new clients, the body gathered under a size limit
// (an over-limit body read and dropped up to a cap, so that every client
// sees the 413), framing a proxy could read otherwise refused, one handler
// call per request on a pool thread, one report per finished request, and
// a stop that lets the requests in flight finish.
#ifndef LUMEN_NLU_SERVE_HTTP_SERVER_H_
#define LUMEN_NLU_SERVE_HTTP_SERVER_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

struct MHD_Daemon;
struct MHD_Connection;

namespace lumen::cli {

struct HttpRequest {
  std::string method;
  std::string path;                 // as sent, before '?', not decoded
  std::string queryString;          // after '?', not decoded
  std::optional<std::string> host;  // the Host header; nothing when absent
  std::string authorization;
  std::string contentType;
  std::string origin;
  std::string corsMethod;  // Access-Control-Request-Method
  std::string body;
};

struct HttpResponse {
  int status = 200;
  std::string contentType = "application/json; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

struct HttpLimits {
  size_t maxBodyBytes = 1024 * 1024;
  // The body limit of a path, when it has one of its own (explain's).
  std::function<size_t(std::string_view path)> bodyLimitOf;
  // How much of an over-limit body is read and dropped so that the client
  // reads the 413; past it the connection is closed.
  size_t discardBytes = 16 * 1024 * 1024;
  unsigned timeoutSeconds = 10;  // a connection silent that long is closed
  // A request's whole header must arrive within this of the connection's
  // start (or of the previous answer on a kept connection).
  unsigned headerTimeoutSeconds = 5;
  unsigned maxConnections = 1024;
  unsigned maxConnectionsPerIp = 128;  // 0: no limit
  unsigned threads = 1;
};

// One finished request: status 0 when the connection ended before an
// answer was queued (the client went away, timed out, sent garbage).
struct RequestRecord {
  std::string method;
  std::string path;
  int status = 0;
  int64_t micros = 0;
};

class HttpServer {
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;
  using Finished = std::function<void(const RequestRecord&)>;

  // Serves on listenFd (bound and listening; the server owns it from now
  // on). handler runs on the pool's threads, any number at once; finished
  // too. Throws ToolError when the daemon does not start.
  HttpServer(int listenFd, const HttpLimits& limits, Handler handler, Finished finished);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Stops accepting connections: the listening socket is closed, the
  // connections open keep being served.
  void StopAccepting();
  // Waits until no request is in flight or deadline passes; true when none
  // is.
  bool WaitIdle(std::chrono::steady_clock::time_point deadline) const;
  // Closes every connection and joins the threads.
  void Stop();

  int64_t inFlight() const { return inFlight_.load(std::memory_order_relaxed); }

  // What the library's callbacks reach; not for callers.
  struct Callbacks;

 private:
  // An open connection, as the header deadline and the room for new
  // clients see it.
  struct Connection {
    int fd = -1;
    std::string address;
    bool awaitingHeader = true;
    std::chrono::steady_clock::time_point headerDeadline;
  };

  size_t BodyLimitOf(std::string_view path) const;
  // The header of connection's request is whole / awaited again (its
  // deadline from now).
  void HeaderArrived(MHD_Connection* connection);
  void AwaitHeader(MHD_Connection* connection);
  // Closes the connections whose header is late; runs on its own thread.
  void WatchHeaders();

  HttpLimits limits_;
  Handler handler_;
  Finished finished_;
  std::atomic<int64_t> inFlight_{0};
  MHD_Daemon* daemon_ = nullptr;

  std::mutex connectionsMutex_;
  std::unordered_map<MHD_Connection*, Connection> connections_;
  std::map<std::string, unsigned> perAddress_;
  std::condition_variable stopWatch_;
  bool stopping_ = false;
  std::thread watcher_;
};

// A socket bound to host:port and listening (port 0: one the system
// picks). Throws ToolError naming the address on failure. Sets *boundPort
// to the port it got.
int ListenOn(const std::string& host, int port, int* boundPort);

// True when host names only loopback addresses (127.0.0.0/8, ::1, or a
// name that resolves to nothing else).
bool IsLoopbackHost(const std::string& host);

}  // namespace lumen::cli

#endif  // LUMEN_NLU_SERVE_HTTP_SERVER_H_
