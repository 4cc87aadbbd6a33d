// A tiny HTTP/1.0 server on 127.0.0.1 for tests: a fixed table of answers
// by path, one connection at a time, stopped by its destructor.
#ifndef LUMEN_TESTS_CLI_LOCAL_HTTP_SERVER_H_
#define LUMEN_TESTS_CLI_LOCAL_HTTP_SERVER_H_

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lumen::testing {

class LocalHttpServer {
 public:
  struct Answer {
    int status = 200;
    std::string body;
    std::map<std::string, std::string> headers;
    std::chrono::milliseconds delay{0};  // before answering
  };

  // Paths not in routes get 404.
  explicit LocalHttpServer(std::map<std::string, Answer> routes);
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  // "http://127.0.0.1:PORT" + path.
  std::string Url(const std::string& path) const;
  // The request lines and headers received so far, one text per request.
  std::vector<std::string> Requests() const;

 private:
  void Serve();
  void Answer1(int connection);

  std::map<std::string, Answer> routes_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace lumen::testing

#endif  // LUMEN_TESTS_CLI_LOCAL_HTTP_SERVER_H_
