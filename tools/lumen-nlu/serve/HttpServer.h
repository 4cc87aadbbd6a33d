// An HTTP/1.1 server over libmicrohttpd (Debian's libmicrohttpd-dev), a
// mature C library that copes with slow and hostile clients itself: it
// bounds the connections, times out idle or slow ones, parses requests
// strictly and runs its own pool of polling threads. This class adds what
// the tool needs: the whole body gathered under a size limit, one handler
// call per request on a pool thread, one report per finished request, and
// a stop that lets the requests in flight finish.
#ifndef LUMEN_NLU_SERVE_HTTP_SERVER_H_
#define LUMEN_NLU_SERVE_HTTP_SERVER_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct MHD_Daemon;

namespace lumen::cli {

struct HttpRequest {
  std::string method;
  std::string path;         // as sent, before '?', not decoded
  std::string queryString;  // after '?', not decoded
  std::string authorization;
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
  unsigned timeoutSeconds = 10;  // a connection silent that long is closed
  unsigned maxConnections = 1024;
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
  HttpLimits limits_;
  Handler handler_;
  Finished finished_;
  std::atomic<int64_t> inFlight_{0};
  MHD_Daemon* daemon_ = nullptr;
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
