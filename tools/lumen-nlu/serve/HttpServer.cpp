/*
 * Runs an HTTP server with libmicrohttpd on a listening socket and gets its answers from a handler
 * function. The library calls Begin for a request, then Access repeatedly, then Completed, and a
 * RequestContext carries the state between them. The in-flight count rises in Begin and falls in
 * Completed, so an orderly shutdown is StopAccepting, WaitIdle, then Stop. ListenOn opens a
 * suitable socket, and IsLoopbackHost tells whether a host resolves to loopback addresses alone.
 */
#include "serve/HttpServer.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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
  // Set once the library has accepted an answer; later Access calls then neither run the handler
  // nor queue another.
  bool queued = false;
  // Stays 0 in the report when no answer was queued, as when the connection is closed over a
  // chunked body.
  int status = 0;
};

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

// Hands an answer to the library. MHD_RESPMEM_MUST_COPY is needed because sending goes on after
// the caller's response object is gone. The context is marked only on success.
MHD_Result Queue(MHD_Connection* connection, RequestContext& context,
                 const HttpResponse& response) {
  MHD_Response* r = MHD_create_response_from_buffer(
      response.body.size(), const_cast<char*>(response.body.data()), MHD_RESPMEM_MUST_COPY);
  if (r == nullptr) return MHD_NO;
  MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, response.contentType.c_str());
  MHD_add_response_header(r, "X-Content-Type-Options", "nosniff");
  MHD_add_response_header(r, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
  for (const auto& [name, value] : response.headers) {
    MHD_add_response_header(r, name.c_str(), value.c_str());
  }
  const MHD_Result queued =
      MHD_queue_response(connection, static_cast<unsigned>(response.status), r);
  // Gives up this function's reference only; a queued response lives on until the library has sent
  // it.
  MHD_destroy_response(r);
  if (queued == MHD_YES) {
    context.queued = true;
    context.status = response.status;
  }
  return queued;
}

}  // namespace

// The library's callbacks, with cls being the HttpServer. With a thread pool they run on several
// threads at once, so handler_ and finished_ must allow concurrent calls.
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

  // Called first with the headers alone, then for each piece of the body with *uploadSize above 0,
  // and at the end with 0, which is when the handler runs. Setting *uploadSize to 0 tells the
  // library that the piece was consumed; MHD_NO closes the connection.
  static MHD_Result Access(void* cls, MHD_Connection* connection, const char*, const char* method,
                           const char*, const char* upload, size_t* uploadSize, void** slot) {
    auto* server = static_cast<HttpServer*>(cls);
    auto* context = static_cast<RequestContext*>(*slot);
    if (context == nullptr) return MHD_NO;
    if (!context->headersSeen) {
      context->headersSeen = true;
      context->request.method = method != nullptr ? method : "";
      if (const char* auth =
              MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Authorization")) {
        context->request.authorization = auth;
      }
      // A body announced as too large is refused before it is read; the
      // library closes the connection after the answer.
      if (const char* length =
              MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Content-Length")) {
        // strtoull reports overflow through errno, which it does not clear itself. A length equal
        // to the limit is accepted.
        errno = 0;
        char* end = nullptr;
        const unsigned long long n = std::strtoull(length, &end, 10);
        if (errno != 0 || end == length || n > server->limits_.maxBodyBytes) {
          HttpResponse refused;
          refused.status = 413;
          refused.body =
              StatusBody(413, "the body is larger than " +
                                  std::to_string(server->limits_.maxBodyBytes) + " bytes");
          return Queue(connection, *context, refused);
        }
      }
      // No answer yet, even without a body: the library calls again with size 0.
      return MHD_YES;
    }
    if (*uploadSize != 0) {
      if (context->queued) {
        *uploadSize = 0;  // the answer is out; what follows is dropped
        return MHD_YES;
      }
      // A chunked body past the limit: it cannot be answered before it
      // ends, and it need not end, so the connection is closed.
      if (context->request.body.size() + *uploadSize > server->limits_.maxBodyBytes) return MHD_NO;
      context->request.body.append(upload, *uploadSize);
      *uploadSize = 0;
      return MHD_YES;
    }
    if (context->queued) return MHD_YES;
    HttpResponse response;
    // An exception must not pass through the C library's frames. The catch covers std::exception,
    // so the handler must throw nothing else.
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

  // The termination code is ignored, so a request that timed out differs in the report only by
  // what its status and time show.
  static void Completed(void* cls, MHD_Connection*, void** slot, MHD_RequestTerminationCode) {
    auto* server = static_cast<HttpServer*>(cls);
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
    // Comes after the report, so WaitIdle still counts a request whose report is being made.
    server->inFlight_.fetch_sub(1, std::memory_order_relaxed);
  }
};

// Takes over listenFd, closing it if the start fails. Callbacks may run before the constructor
// returns, so whatever the handler uses must be ready beforehand.
HttpServer::HttpServer(int listenFd, const HttpLimits& limits, Handler handler, Finished finished)
    : limits_(limits), handler_(std::move(handler)), finished_(std::move(finished)) {
  // MHD_quiesce_daemon, which StopAccepting calls, needs MHD_USE_ITC to wake the polling threads.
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
  if (limits.threads > 1) {
    options.push_back(
        {MHD_OPTION_THREAD_POOL_SIZE, static_cast<intptr_t>(limits.threads), nullptr});
  }
  // Headers and the request line: 64 KiB per connection (the body is kept
  // by the handler, not in this pool).
  options.push_back({MHD_OPTION_CONNECTION_MEMORY_LIMIT, 64 * 1024, nullptr});
  // The library reads the array up to this entry, having no other way to know its length.
  options.push_back({MHD_OPTION_END, 0, nullptr});
  // The port is 0 because the socket passed in the options is already bound.
  daemon_ =
      MHD_start_daemon(flags, 0, nullptr, nullptr, &Callbacks::Access, this, MHD_OPTION_ARRAY,
                       options.data(), MHD_OPTION_URI_LOG_CALLBACK, &Callbacks::Begin, this,
                       MHD_OPTION_NOTIFY_COMPLETED, &Callbacks::Completed, this,
                       MHD_OPTION_EXTERNAL_LOGGER, &LogLibraryMessage, nullptr, MHD_OPTION_END);
  if (daemon_ == nullptr) {
    ::close(listenFd);
    throw ToolError("the HTTP server did not start (libmicrohttpd refused its options)");
  }
}

HttpServer::~HttpServer() { Stop(); }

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

// Waits for the library's threads to end, so no callback uses this object afterwards; called from
// a callback it would wait for itself. Clearing daemon_ makes the destructor's call harmless after
// an explicit one.
void HttpServer::Stop() {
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
