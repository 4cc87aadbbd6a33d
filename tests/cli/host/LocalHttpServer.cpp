/*
 * Answers HTTP requests on a loopback socket from a thread of its own, using answers fixed at
 * construction. The constructor binds and listens before it starts the thread, so a URL can be
 * used as soon as the object exists. The thread serves one connection at a time: it records the
 * request head, looks up the path and sends one response. Callers share requests_ with it under
 * mutex_, and the atomic stopping_ ends its loop.
 */
#include "LocalHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace lumen::testing {

LocalHttpServer::LocalHttpServer(std::map<std::string, Answer> routes)
    : routes_(std::move(routes)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays 0, so the kernel picks a free one; getsockname then writes the chosen port back
  // into this struct.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(listener_, 8) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread(&LocalHttpServer::Serve, this);
}

LocalHttpServer::~LocalHttpServer() {
  stopping_ = true;
  // Joined before the close, because Serve still polls and accepts on listener_.
  thread_.join();
  ::close(listener_);
}

std::string LocalHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> LocalHttpServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void LocalHttpServer::Serve() {
  while (!stopping_) {
    pollfd ready{listener_, POLLIN, 0};
    // The 20 ms timeout brings the loop back to stopping_ even when no client connects.
    if (::poll(&ready, 1, 20) <= 0) continue;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    Answer1(connection);
    ::close(connection);
  }
}

void LocalHttpServer::Answer1(int connection) {
  std::string request;
  char buffer[4096];
  while (request.find("\r\n\r\n") == std::string::npos) {
    const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    request.append(buffer, static_cast<size_t>(n));
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request.substr(0, request.find("\r\n\r\n")));
  }
  // In "GET /a HTTP/1.1" the first space is at 3, so the path starts at 4 and ends before the
  // space at 6. A query string stays part of the looked-up key.
  const size_t pathStart = request.find(' ') + 1;
  const std::string path = request.substr(pathStart, request.find(' ', pathStart) - pathStart);
  const auto route = routes_.find(path);
  const Answer answer =
      route != routes_.end() ? route->second : Answer{404, "no such path", {}, {}};

  // Sleeps in steps, so that stopping never waits for a long delay.
  const auto until = std::chrono::steady_clock::now() + answer.delay;
  while (!stopping_ && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::string response = "HTTP/1.0 " + std::to_string(answer.status) + " Test\r\n";
  for (const auto& [name, value] : answer.headers) response += name + ": " + value + "\r\n";
  response += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n\r\n" + answer.body;
  // The client may have given up already: no SIGPIPE for that.
  (void)::send(connection, response.data(), response.size(), MSG_NOSIGNAL);
}

}  // namespace lumen::testing
