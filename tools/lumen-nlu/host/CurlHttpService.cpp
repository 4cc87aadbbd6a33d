#include "host/CurlHttpService.h"

#include <curl/curl.h>

#include <algorithm>
#include <exception>
#include <system_error>

#include "support/LogRedaction.h"

namespace lumen::cli {

namespace {

constexpr int32_t kGetMethod = 1;
constexpr int32_t kMaxTimeoutSeconds = 3600;
constexpr long kMaxRedirects = 5;

class Response : public cp::ResponseInterface {
 public:
  Response(std::string body, std::string error)
      : body_(std::move(body)), error_(std::move(error)) {}
  std::string body() override { return body_; }
  std::string error() override { return error_; }

 private:
  std::string body_;
  std::string error_;
};

struct BodySink {
  std::string body;
  bool tooLarge = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  const size_t n = size * count;
  if (sink->body.size() + n > CurlHttpService::kMaxBodyBytes) {
    sink->tooLarge = true;
    return 0;  // makes libcurl end the transfer with CURLE_WRITE_ERROR
  }
  sink->body.append(data, n);
  return n;
}

int CheckCancel(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(user)->load() ? 1 : 0;
}

// The URL's scheme in lower case, empty when it is not a URL libcurl can
// parse.
std::string Scheme(const std::string& url) {
  CURLU* handle = curl_url();
  if (handle == nullptr) return "";
  std::string scheme;
  char* part = nullptr;
  if (curl_url_set(handle, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
      curl_url_get(handle, CURLUPART_SCHEME, &part, 0) == CURLUE_OK) {
    scheme = part;
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  }
  curl_free(part);
  curl_url_cleanup(handle);
  return scheme;
}

bool IsHeaderText(const std::string& text) {
  return std::none_of(text.begin(), text.end(),
                      [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

class EasyHandle {
 public:
  EasyHandle() : handle_(curl_easy_init()) {}
  ~EasyHandle() {
    curl_slist_free_all(headers_);
    curl_easy_cleanup(handle_);
  }
  EasyHandle(const EasyHandle&) = delete;
  EasyHandle& operator=(const EasyHandle&) = delete;
  CURL* get() const { return handle_; }
  curl_slist*& headers() { return headers_; }

 private:
  CURL* handle_;
  curl_slist* headers_ = nullptr;
};

}  // namespace

CurlHttpService::CurlHttpService() { curl_global_init(CURL_GLOBAL_DEFAULT); }

CurlHttpService::~CurlHttpService() { Shutdown(); }

CurlHttpService::Outcome CurlHttpService::Transfer(cp::RequestInterface& request) {
  Outcome outcome;
  const std::string url = request.url();
  outcome.url = RedactUrl(url);
  auto fail = [&outcome](std::string error) {
    outcome.error = RedactSecrets(error);
    return outcome;
  };

  if (const int32_t method = request.method(); method != kGetMethod) {
    return fail("request method " + std::to_string(method) + " is not supported (only 1, GET)");
  }
  if (!request.savePath().empty()) return fail("saving a download to a file is not supported");
  const std::string scheme = Scheme(url);
  if (scheme != "http" && scheme != "https") {
    return fail("only http and https URLs are fetched: " + outcome.url);
  }

  EasyHandle easy;
  if (easy.get() == nullptr) return fail("cannot start a transfer (libcurl)");
  for (const auto& [name, value] : request.headers()) {
    if (name.empty() || name.find(':') != std::string::npos || !IsHeaderText(name) ||
        !IsHeaderText(value)) {
      return fail("a request header is not a valid header line");
    }
    curl_slist* extended = curl_slist_append(easy.headers(), (name + ": " + value).c_str());
    if (extended == nullptr) return fail("out of memory");
    easy.headers() = extended;
  }

  using std::chrono::milliseconds;
  milliseconds timeout(
      std::int64_t{std::clamp<int32_t>(request.timeoutSeconds(), 1, kMaxTimeoutSeconds)} * 1000);
  if (deadline_ != std::chrono::steady_clock::time_point::max()) {
    const auto left =
        std::chrono::duration_cast<milliseconds>(deadline_ - std::chrono::steady_clock::now());
    if (left <= milliseconds(0)) {
      outcome.timedOut = true;
      return fail("no time left for the transfer");
    }
    timeout = std::min(timeout, left);
  }
  BodySink sink;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  CURL* curl = easy.get();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.followRedirects() ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(std::min<milliseconds::rep>(timeout.count(),
                                                                 kConnectTimeoutSeconds * 1000)));
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxBodyBytes));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &CheckCancel);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &cancel_);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "lumen-nlu/" LUMEN_NLU_VERSION);
  if (easy.headers() != nullptr) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, easy.headers());

  const CURLcode code = curl_easy_perform(curl);
  if (code != CURLE_OK) {
    if (code == CURLE_ABORTED_BY_CALLBACK && cancel_.load()) {
      return fail("transfer cancelled: lumen-nlu is exiting");
    }
    outcome.timedOut = code == CURLE_OPERATION_TIMEDOUT;
    if (sink.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
      return fail("the answer is larger than " + std::to_string(kMaxBodyBytes >> 20) + " MiB");
    }
    // libcurl's own buffer says the most (which host, which port, how
    // long); the code's text is the fallback.
    return fail(errorBuffer[0] != '\0' ? std::string(errorBuffer) : curl_easy_strerror(code));
  }
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &outcome.status);
  outcome.body = std::move(sink.body);
  if (outcome.status < 200 || outcome.status >= 300) {
    std::string error = "HTTP status " + std::to_string(outcome.status);
    if (outcome.status >= 300 && outcome.status < 400 && !request.followRedirects()) {
      error += " (this request does not follow redirects)";
    }
    return fail(error);
  }
  outcome.success = true;
  return outcome;
}

void CurlHttpService::Run(std::shared_ptr<cp::RequestInterface> request,
                          std::shared_ptr<cp::ResponseCallback> callback) {
  Outcome outcome;
  try {
    outcome = Transfer(*request);
  } catch (const std::exception& e) {
    outcome.success = false;
    outcome.error = RedactSecrets(e.what());
  }
  std::shared_ptr<cp::ResponseInterface> response =
      std::make_shared<Response>(outcome.body, outcome.error);
  try {
    if (callback) {
      if (outcome.success) {
        callback->onSuccess(response);
      } else {
        callback->onError(response);
      }
    }
  } catch (...) {
    // The callback belongs to the library, which promises not to throw;
    // should it anyway, the worker must still record its end.
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    outcomes_.push_back(std::move(outcome));
  }
  ended_.notify_all();
}

bool CurlHttpService::request(std::shared_ptr<cp::RequestInterface>& request,
                              std::shared_ptr<cp::ResponseCallback>& callback) {
  std::string refusal;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++requests_;
    if (shutDown_) {
      refusal = "request refused: lumen-nlu is exiting";
    } else {
      try {
        workers_.emplace_back(&CurlHttpService::Run, this, request, callback);
        return true;
      } catch (const std::system_error& e) {
        refusal = std::string("cannot start a download thread: ") + e.what();
      }
    }
  }
  std::shared_ptr<cp::ResponseInterface> response = std::make_shared<Response>("", refusal);
  try {
    if (callback) callback->onError(response);
  } catch (...) {
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Outcome outcome;
    outcome.url = request ? RedactUrl(request->url()) : std::string();
    outcome.error = refusal;
    outcomes_.push_back(std::move(outcome));
  }
  ended_.notify_all();
  return false;
}

size_t CurlHttpService::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

bool CurlHttpService::WaitForTransfers(std::chrono::steady_clock::time_point deadline) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return ended_.wait_until(lock, deadline, [this] { return outcomes_.size() >= requests_; });
}

std::vector<CurlHttpService::Outcome> CurlHttpService::Outcomes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return outcomes_;
}

void CurlHttpService::Shutdown() {
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    shutDown_ = true;
    workers.swap(workers_);
  }
  cancel_.store(true);
  for (std::thread& worker : workers) {
    if (worker.joinable()) worker.join();
  }
}

}  // namespace lumen::cli
