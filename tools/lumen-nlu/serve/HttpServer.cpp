#include "serve/HttpServer.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "cli/ToolError.h"
#include "output/StandardStreams.h"
#include "serve/HttpText.h"

namespace lumen::cli {

namespace {

using Clock = std::chrono::steady_clock;

// One request, from its first line to the library's completion report.
struct RequestContext {
  Clock::time_point start = Clock::now();
  HttpRequest request;
  bool headersSeen = false;
  bool queued = false;
  int status = 0;
  size_t bodyLimit = 0;
  // An over-limit body being read and dropped before the 413.
  bool discarding = false;
  size_t discarded = 0;
};

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::string Header(MHD_Connection* connection, const char* name) {
  const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
  return value != nullptr ? value : "";
}

// The values of every Content-Length header line, as sent.
std::vector<std::string> ContentLengths(MHD_Connection* connection) {
  std::vector<std::string> values;
  MHD_get_connection_values(
      connection, MHD_HEADER_KIND,
      [](void* cls, MHD_ValueKind, const char* key, const char* value) -> MHD_Result {
        if (key != nullptr && EqualsIgnoringCase(key, MHD_HTTP_HEADER_CONTENT_LENGTH)) {
          static_cast<std::vector<std::string>*>(cls)->emplace_back(value != nullptr ? value : "");
        }
        return MHD_YES;
      },
      &values);
  return values;
}

std::string AddressText(const sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = "";
  if (address == nullptr) return text;
  if (address->sa_family == AF_INET) {
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text,
                sizeof text);
  } else if (address->sa_family == AF_INET6) {
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
                sizeof text);
  }
  return text;
}

// The library's own complaints (a socket error, a client's broken
// request) as the tool's messages.
void LogLibraryMessage(void*, const char* format, va_list arguments) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, arguments);
  std::string line = text;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  // libmicrohttpd 0.9.75 says this of its logger even when it is given
  // first; nothing reaches its own logger before it.
  if (line.find("MHD_OPTION_EXTERNAL_LOGGER is not the first option") != std::string::npos) return;
  Message("http: " + line);
}

// close: the connection is closed after the answer (a body is left
// unread, or the request's framing cannot be trusted).
MHD_Result Queue(MHD_Connection* connection, RequestContext& context, const HttpResponse& response,
                 bool close = false) {
  MHD_Response* r = MHD_create_response_from_buffer(
      response.body.size(), const_cast<char*>(response.body.data()), MHD_RESPMEM_MUST_COPY);
  if (r == nullptr) return MHD_NO;
  if (!response.contentType.empty()) {
    MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, response.contentType.c_str());
  }
  MHD_add_response_header(r, "X-Content-Type-Options", "nosniff");
  MHD_add_response_header(r, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
  for (const auto& [name, value] : response.headers) {
    MHD_add_response_header(r, name.c_str(), value.c_str());
  }
  if (close) MHD_add_response_header(r, MHD_HTTP_HEADER_CONNECTION, "close");
  const MHD_Result queued =
      MHD_queue_response(connection, static_cast<unsigned>(response.status), r);
  MHD_destroy_response(r);
  if (queued == MHD_YES) {
    context.queued = true;
    context.status = response.status;
  }
  return queued;
}

MHD_Result Refuse(MHD_Connection* connection, RequestContext& context, int status,
                  const std::string& message) {
  HttpResponse refused;
  refused.status = status;
  refused.body = StatusBody(status, message);
  return Queue(connection, context, refused, true);
}

MHD_Result RefuseBody(MHD_Connection* connection, RequestContext& context) {
  return Refuse(connection, context, 413,
                "the body is larger than " + std::to_string(context.bodyLimit) + " bytes");
}

}  // namespace

struct HttpServer::Callbacks {
  // The request's first line, before its headers: the raw URI, which the
  // library's own decoding of the query string (no '+' for a space, no
  // strict UTF-8) would not give.
  static void* Begin(void* cls, const char* uri, MHD_Connection*) {
    auto* server = static_cast<HttpServer*>(cls);
    server->inFlight_.fetch_add(1, std::memory_order_relaxed);
    auto* context = new RequestContext();
    const std::string_view text = uri != nullptr ? uri : "";
    // "/parse?q=a%20b" splits into path "/parse" and queryString "q=a%20b", both still encoded.
    // Without a '?', find gives npos and substr takes the whole text.
    const size_t question = text.find('?');
    context->request.path = std::string(text.substr(0, question));
    if (question != std::string_view::npos) {
      context->request.queryString = std::string(text.substr(question + 1));
    }
    // Comes back as *slot in Access and Completed; Completed deletes it.
    return context;
  }

  static MHD_Result Access(void* cls, MHD_Connection* connection, const char*, const char* method,
                           const char*, const char* upload, size_t* uploadSize, void** slot) {
    auto* server = static_cast<HttpServer*>(cls);
    auto* context = static_cast<RequestContext*>(*slot);
    if (context == nullptr) return MHD_NO;
    if (!context->headersSeen) {
      context->headersSeen = true;
      server->HeaderArrived(connection);
      HttpRequest& request = context->request;
      request.method = method != nullptr ? method : "";
      if (const char* host = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Host")) {
        request.host = host;
      }
      request.authorization = Header(connection, "Authorization");
      request.contentType = Header(connection, MHD_HTTP_HEADER_CONTENT_TYPE);
      request.origin = Header(connection, "Origin");
      request.corsMethod = Header(connection, "Access-Control-Request-Method");
      context->bodyLimit = server->BodyLimitOf(request.path);
      // Framing that a proxy in front could read otherwise than this
      // server does is refused, and the connection closed.
      const std::vector<std::string> lengths = ContentLengths(connection);
      for (const std::string& length : lengths) {
        if (length != lengths.front()) {
          return Refuse(connection, *context, 400, "the request has two different Content-Length");
        }
      }
      if (const std::string coding = Header(connection, MHD_HTTP_HEADER_TRANSFER_ENCODING);
          !coding.empty() && !EqualsIgnoringCase(coding, "chunked")) {
        return Refuse(connection, *context, 501,
                      "the Transfer-Encoding " + coding + " is not served (only chunked)");
      }
      // A body announced as too large is read and dropped, so that the
      // client (which sends it before it reads) sees the 413; one past the
      // cap, or one whose client waits for "100 Continue", is refused
      // before it is read.
      if (!lengths.empty()) {
        const std::string& length = lengths.front();
        errno = 0;
        char* end = nullptr;
        const unsigned long long n = std::strtoull(length.c_str(), &end, 10);
        if (errno != 0 || end == length.c_str() || n > context->bodyLimit) {
          const bool waits = EqualsIgnoringCase(Header(connection, "Expect"), "100-continue");
          if (errno != 0 || end == length.c_str() || n > server->limits_.discardBytes || waits) {
            return RefuseBody(connection, *context);
          }
          context->discarding = true;
        }
      }
      return MHD_YES;
    }
    if (*uploadSize != 0) {
      const size_t size = *uploadSize;
      *uploadSize = 0;
      if (context->queued) return MHD_YES;  // the answer is out; what follows is dropped
      if (!context->discarding && context->request.body.size() + size > context->bodyLimit) {
        // A chunked body past the limit: dropped from here on.
        context->discarding = true;
        context->discarded = context->request.body.size();
        std::string().swap(context->request.body);
      }
      if (context->discarding) {
        context->discarded += size;
        // Past the cap the body need not end: the connection is closed.
        return context->discarded > server->limits_.discardBytes ? MHD_NO : MHD_YES;
      }
      context->request.body.append(upload, size);
      return MHD_YES;
    }
    if (context->queued) return MHD_YES;
    if (context->discarding) return RefuseBody(connection, *context);
    HttpResponse response;
    try {
      response = server->handler_(context->request);
    } catch (const std::exception& e) {
      response = HttpResponse{500,
                              "application/json; charset=utf-8",
                              StatusBody(500, std::string("internal error: ") + e.what()),
                              {}};
    }
    return Queue(connection, *context, response);
  }

  // The room kept for new clients: once the connections open are within
  // an eighth of the limit, an address that already holds one gets no
  // more.
  static MHD_Result Accept(void* cls, const sockaddr* address, socklen_t) {
    auto* server = static_cast<HttpServer*>(cls);
    const unsigned limit = server->limits_.maxConnections;
    const size_t reserve = std::max(1u, limit / 8);
    const std::lock_guard<std::mutex> lock(server->connectionsMutex_);
    if (server->connections_.size() + reserve < limit) return MHD_YES;
    const auto held = server->perAddress_.find(AddressText(address));
    return held == server->perAddress_.end() || held->second == 0 ? MHD_YES : MHD_NO;
  }

  static void Connected(void* cls, MHD_Connection* connection, void**,
                        MHD_ConnectionNotificationCode code) {
    auto* server = static_cast<HttpServer*>(cls);
    const std::lock_guard<std::mutex> lock(server->connectionsMutex_);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      Connection state;
      if (const MHD_ConnectionInfo* info =
              MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD)) {
        state.fd = info->connect_fd;
      }
      if (const MHD_ConnectionInfo* info =
              MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS)) {
        state.address = AddressText(info->client_addr);
      }
      state.headerDeadline =
          Clock::now() + std::chrono::seconds(server->limits_.headerTimeoutSeconds);
      ++server->perAddress_[state.address];
      server->connections_[connection] = std::move(state);
      return;
    }
    // Closed: the library closes the socket after this call.
    const auto found = server->connections_.find(connection);
    if (found == server->connections_.end()) return;
    const auto held = server->perAddress_.find(found->second.address);
    if (held != server->perAddress_.end() && --held->second == 0) server->perAddress_.erase(held);
    server->connections_.erase(found);
  }

  static void Completed(void* cls, MHD_Connection* connection, void** slot,
                        MHD_RequestTerminationCode) {
    auto* server = static_cast<HttpServer*>(cls);
    server->AwaitHeader(connection);
    auto* context = static_cast<RequestContext*>(*slot);
    if (context == nullptr) return;
    *slot = nullptr;
    RequestRecord record;
    record.method = std::move(context->request.method);
    record.path = std::move(context->request.path);
    record.status = context->status;
    record.micros =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - context->start)
            .count();
    delete context;
    try {
      if (server->finished_) server->finished_(record);
    } catch (...) {
      // A report that fails (no memory) loses the report, nothing else.
    }
    server->inFlight_.fetch_sub(1, std::memory_order_relaxed);
  }
};

HttpServer::HttpServer(int listenFd, const HttpLimits& limits, Handler handler, Finished finished)
    : limits_(limits), handler_(std::move(handler)), finished_(std::move(finished)) {
  unsigned flags =
      MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ITC | MHD_USE_ERROR_LOG;
  std::vector<MHD_OptionItem> options;
  // The logger first: the library complains of any option before it.
  // (In an array a function's pointer travels in the value, its argument
  // in ptr_value.)
  options.push_back(
      {MHD_OPTION_EXTERNAL_LOGGER, reinterpret_cast<intptr_t>(&LogLibraryMessage), nullptr});
  options.push_back({MHD_OPTION_LISTEN_SOCKET, listenFd, nullptr});
  options.push_back(
      {MHD_OPTION_CONNECTION_LIMIT, static_cast<intptr_t>(limits.maxConnections), nullptr});
  options.push_back(
      {MHD_OPTION_CONNECTION_TIMEOUT, static_cast<intptr_t>(limits.timeoutSeconds), nullptr});
  if (limits.maxConnectionsPerIp != 0) {
    options.push_back({MHD_OPTION_PER_IP_CONNECTION_LIMIT,
                       static_cast<intptr_t>(limits.maxConnectionsPerIp), nullptr});
  }
  if (limits.threads > 1) {
    options.push_back(
        {MHD_OPTION_THREAD_POOL_SIZE, static_cast<intptr_t>(limits.threads), nullptr});
  }
  // Headers and the request line: 64 KiB per connection (the body is kept
  // by the handler, not in this pool).
  options.push_back({MHD_OPTION_CONNECTION_MEMORY_LIMIT, 64 * 1024, nullptr});
  options.push_back({MHD_OPTION_END, 0, nullptr});
  daemon_ =
      MHD_start_daemon(flags, 0, &Callbacks::Accept, this, &Callbacks::Access, this,
                       MHD_OPTION_ARRAY, options.data(), MHD_OPTION_URI_LOG_CALLBACK,
                       &Callbacks::Begin, this, MHD_OPTION_NOTIFY_COMPLETED, &Callbacks::Completed,
                       this, MHD_OPTION_NOTIFY_CONNECTION, &Callbacks::Connected, this,
                       MHD_OPTION_EXTERNAL_LOGGER, &LogLibraryMessage, nullptr, MHD_OPTION_END);
  if (daemon_ == nullptr) {
    ::close(listenFd);
    throw ToolError("the HTTP server did not start (libmicrohttpd refused its options)");
  }
  watcher_ = std::thread([this] { WatchHeaders(); });
}

HttpServer::~HttpServer() { Stop(); }

size_t HttpServer::BodyLimitOf(std::string_view path) const {
  return limits_.bodyLimitOf ? limits_.bodyLimitOf(path) : limits_.maxBodyBytes;
}

void HttpServer::HeaderArrived(MHD_Connection* connection) {
  const std::lock_guard<std::mutex> lock(connectionsMutex_);
  const auto found = connections_.find(connection);
  if (found != connections_.end()) found->second.awaitingHeader = false;
}

void HttpServer::AwaitHeader(MHD_Connection* connection) {
  const std::lock_guard<std::mutex> lock(connectionsMutex_);
  const auto found = connections_.find(connection);
  if (found == connections_.end()) return;
  found->second.awaitingHeader = true;
  found->second.headerDeadline = Clock::now() + std::chrono::seconds(limits_.headerTimeoutSeconds);
}

void HttpServer::WatchHeaders() {
  std::unique_lock<std::mutex> lock(connectionsMutex_);
  while (!stopping_) {
    stopWatch_.wait_for(lock, std::chrono::milliseconds(100));
    const Clock::time_point now = Clock::now();
    for (auto& [connection, state] : connections_) {
      if (!state.awaitingHeader || now < state.headerDeadline || state.fd < 0) continue;
      // Bytes the client sent that wait unread: the server is behind (its
      // pool thread busy with a long request), not the client; the
      // deadline holds again once they are read.
      int unread = 0;
      if (::ioctl(state.fd, FIONREAD, &unread) == 0 && unread > 0) continue;
      // Shut down, not closed: the socket stays the library's, which sees
      // the end of it and closes the connection in its own thread.
      ::shutdown(state.fd, SHUT_RDWR);
      state.awaitingHeader = false;
    }
  }
}

// Quiescing hands the listening socket back, so closing it falls to this method. Connections
// already open are still served.
void HttpServer::StopAccepting() {
  if (daemon_ == nullptr) return;
  const MHD_socket fd = MHD_quiesce_daemon(daemon_);
  if (fd != MHD_INVALID_SOCKET) ::close(fd);
}

// Polls every 5 ms. With nothing in flight it returns true even past the deadline. Call
// StopAccepting first, or new connections can keep the count up.
bool HttpServer::WaitIdle(std::chrono::steady_clock::time_point deadline) const {
  while (inFlight() > 0) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void HttpServer::Stop() {
  if (watcher_.joinable()) {
    {
      const std::lock_guard<std::mutex> lock(connectionsMutex_);
      stopping_ = true;
    }
    stopWatch_.notify_all();
    watcher_.join();
  }
  if (daemon_ == nullptr) return;
  MHD_stop_daemon(daemon_);
  daemon_ = nullptr;
}

// Keeps the first resolved address that can be bound and listened on; if none can, the error names
// the last failure. With port 0 the system picks one, which *boundPort reports. The caller owns
// the returned descriptor.
int ListenOn(const std::string& host, int port, int* boundPort) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  const std::string where = host + ":" + service;
  if (const int e = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); e != 0) {
    throw ToolError("cannot listen on " + where + ": " + ::gai_strerror(e));
  }
  std::string problem = "no address";
  int fd = -1;
  for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    // Non-blocking, so accepting a connection that has vanished meanwhile cannot stall a polling
    // thread.
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) {
      problem = std::strerror(errno);
      continue;
    }
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Without this an IPv6 wildcard address could take IPv4 connections too, depending on the
    // system's setting.
    if (a->ai_family == AF_INET6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, 511) != 0) {
      // Read before close, which may change errno.
      problem = std::strerror(errno);
      ::close(fd);
      fd = -1;
    }
  }
  ::freeaddrinfo(found);
  if (fd < 0) throw ToolError("cannot listen on " + where + ": " + problem);
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
  *boundPort = bound.ss_family == AF_INET6
                   ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                   : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  return fd;
}

// One address outside loopback makes the result false, since ListenOn may bind any of those found.
// A failed lookup also gives false.
bool IsLoopbackHost(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), "0", &hints, &found) != 0) return false;
  bool loopback = found != nullptr;
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    if (a->ai_family == AF_INET) {
      const uint32_t address = ntohl(reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
      // In host order the first byte is on top: 0x7F000001 >> 24 is 127, so the whole 127 block
      // counts.
      loopback = loopback && (address >> 24) == 127;
    } else if (a->ai_family == AF_INET6) {
      loopback =
          loopback && IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_addr);
    } else {
      loopback = false;
    }
  }
  ::freeaddrinfo(found);
  return loopback;
}

}  // namespace lumen::cli
