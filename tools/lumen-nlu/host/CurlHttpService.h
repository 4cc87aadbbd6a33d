// The HTTP service on libcurl.
//
// Each request runs on a worker thread of its own and answers through its
// callback: onSuccess with the body for a 2xx answer, onError with the
// failure text otherwise (an HTTP status of 300 or more, a transfer error,
// a refused request). Exactly one of the two is called per request.
//
// What a request can make the service do is bounded: only http and https
// (also after a redirect), redirects followed only when the request asks
// (at most five), the request's timeoutSeconds honoured (clamped to 1 s ..
// 1 h, and cut to the service's deadline) and a connection timeout, no
// signals, a maximum body size, GET only and never a file written.
#ifndef LUMEN_NLU_HOST_CURL_HTTP_SERVICE_H_
#define LUMEN_NLU_HOST_CURL_HTTP_SERVICE_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cp/ServiceInterfaces.h"

namespace lumen::cli {

class CurlHttpService : public cp::HttpServiceInterface {
 public:
  static constexpr size_t kMaxBodyBytes = size_t{64} << 20;
  static constexpr long kConnectTimeoutSeconds = 30;

  // How one request ended, for the tool's own report.
  struct Outcome {
    std::string url;  // with any credentials masked
    bool success = false;
    long status = 0;  // the HTTP status, 0 when no answer came
    std::string error;
    bool timedOut = false;  // the transfer's time (or the deadline) ran out
    std::string body;
  };

  CurlHttpService();
  // Cancels and joins what still runs (see Shutdown).
  ~CurlHttpService() override;
  CurlHttpService(const CurlHttpService&) = delete;
  CurlHttpService& operator=(const CurlHttpService&) = delete;

  // Starts the transfer on a worker thread; false (after onError) when the
  // service is shut down or no thread could be started.
  bool request(std::shared_ptr<cp::RequestInterface>& request,
               std::shared_ptr<cp::ResponseCallback>& callback) override;

  // Transfers end by deadline at the latest (as timed out), whatever the
  // request's own timeout; one that starts after it fails at once. Call
  // before the first request.
  void SetDeadline(std::chrono::steady_clock::time_point deadline) { deadline_ = deadline; }

  // Number of requests received so far.
  size_t Requests() const;

  // Waits until every request received so far has ended (its callback has
  // returned), or until deadline. Returns whether they all ended.
  bool WaitForTransfers(std::chrono::steady_clock::time_point deadline) const;

  std::vector<Outcome> Outcomes() const;

  // Aborts transfers in flight (their callbacks get onError), waits for
  // every worker thread, and refuses later requests.
  void Shutdown();

 private:
  void Run(std::shared_ptr<cp::RequestInterface> request,
           std::shared_ptr<cp::ResponseCallback> callback);
  Outcome Transfer(cp::RequestInterface& request);

  mutable std::mutex mutex_;
  mutable std::condition_variable ended_;
  std::vector<std::thread> workers_;
  std::vector<Outcome> outcomes_;
  size_t requests_ = 0;
  bool shutDown_ = false;
  std::atomic<bool> cancel_{false};
  std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
};

}  // namespace lumen::cli

#endif  // LUMEN_NLU_HOST_CURL_HTTP_SERVICE_H_
