// cp/ServiceInterfaces.h: the host services the library calls.
//
// The host implements these abstract classes and hands the library its
// service manager through AttachServiceManager (CorvelLumenNlu.h). The
// library looks services up by name, reads and writes its stored
// configuration through the key/value storage, asks the gray (feature
// configuration) service for the published configuration, and downloads it
// through the HTTP service. The library implements RequestInterface and
// ResponseCallback for the HTTP service to call.
//
// Slot order: the virtual functions are declared in a fixed order that both
// sides rely on. The reservedSlot functions stand for operations the
// library never calls; they have empty default bodies, so a host overrides
// only what it needs.
//
// Lookup names: each service is registered with the manager, and its
// interface offered by getInterface, under the kLookupName of its
// interface ("class cp::StorageServiceInterface" and so on). The same text
// is used on every platform and by every compiler.
//
// Threads: the library calls the services from the host's calling thread
// (InitEngin), from its background update thread and from whatever thread
// the host runs the download callback on, so every service must be safe to
// call from any thread.
//
// Lifetime: the library keeps the attached manager until the process ends,
// and an update thread started by InitEngin may call the services at any
// later time (nobody waits for it). Keep the manager and its services
// alive, and callable, until the process ends.
//
// Linking: every destructor and default body is defined here, inline, so a
// host that loads the library with dlopen gets the vtables and type
// information of these classes from its own compilation and needs no symbol
// from the library besides the four exports.
#ifndef CP_SERVICE_INTERFACES_H_
#define CP_SERVICE_INTERFACES_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace cp {

// Owns one typed interface of a service; get() stays valid while the
// holder lives.
class InterfaceHolder {
 public:
  virtual ~InterfaceHolder() = default;
  virtual void* get() = 0;
};

class ServiceInterface {
 public:
  virtual ~ServiceInterface() = default;
  virtual void reservedSlot1() {}
  // A holder of the interface named typeName (a kLookupName), or null when
  // this service does not offer it.
  virtual std::shared_ptr<InterfaceHolder> getInterface(const std::string& typeName) = 0;
};

// The library takes one reference (addRef) when it attaches the manager and
// gives it back (release) only if it ever lets the manager go; in practice
// it keeps the manager until the process ends.
class ServiceManagerInterface {
 public:
  virtual ~ServiceManagerInterface() = default;
  // The service registered under name (a kLookupName), or null.
  virtual std::shared_ptr<ServiceInterface> getService(const std::string& name) = 0;
  virtual void reservedSlot1() {}
  virtual void reservedSlot2() {}
  virtual void reservedSlot3() {}
  virtual void addRef() = 0;
  virtual void release() = 0;
};

class KvStorageInterface {
 public:
  virtual ~KvStorageInterface() = default;
  virtual void reservedSlot1() {}
  // The text stored under key; empty when nothing is stored.
  virtual std::string get(const std::string& key) = 0;
  // True when value was stored under key.
  virtual bool set(const std::string& key, const std::string& value) = 0;
};

class StorageServiceInterface {
 public:
  static constexpr char kLookupName[] = "class cp::StorageServiceInterface";

  virtual ~StorageServiceInterface() = default;
  // The key/value storage, or null when there is none.
  virtual std::shared_ptr<KvStorageInterface> getKvStorage() = 0;
};

class GrayServiceInterface {
 public:
  static constexpr char kLookupName[] = "class cp::GrayServiceInterface";

  virtual ~GrayServiceInterface() = default;
  virtual void reservedSlot1() {}
  // The text of the entry key in nameSpace, or defaultValue when there is
  // none. The library passes an empty default and takes an empty answer as
  // no entry.
  virtual std::string getConfig(const std::string& nameSpace, const std::string& key,
                                const std::string& defaultValue) = 0;
};

// The outcome of one HTTP request, handed to the ResponseCallback.
class ResponseInterface {
 public:
  virtual ~ResponseInterface() = default;
  virtual void reservedSlot1() {}
  virtual void reservedSlot2() {}
  // The downloaded text (onSuccess).
  virtual std::string body() = 0;
  // What went wrong (onError).
  virtual std::string error() = 0;
};

// One HTTP request, implemented by the library. Answers for the
// configuration download: the URL, method 1 (GET), no headers, empty body,
// content type and save path, no redirects followed, a timeout of 300.
class RequestInterface {
 public:
  virtual ~RequestInterface() = default;
  virtual std::string url() = 0;
  virtual int32_t method() = 0;
  virtual std::map<std::string, std::string> headers() = 0;
  virtual std::string body() = 0;
  virtual std::string contentType() = 0;
  virtual std::string savePath() = 0;
  virtual bool followRedirects() = 0;
  virtual int32_t timeoutSeconds() = 0;
};

// Implemented by the library. The host calls onSuccess or onError once per
// request, on any thread; onProgress is ignored.
class ResponseCallback {
 public:
  virtual ~ResponseCallback() = default;
  virtual void onSuccess(std::shared_ptr<ResponseInterface>& response) = 0;
  virtual void onError(std::shared_ptr<ResponseInterface>& response) = 0;
  virtual void onProgress(int64_t done, int64_t total) = 0;
};

// The library drops its own references to request and callback when
// request() returns: the host keeps both alive for as long as it uses them.
// The result is not looked at.
class HttpServiceInterface {
 public:
  static constexpr char kLookupName[] = "class cp::HttpServiceInterface";

  virtual ~HttpServiceInterface() = default;
  virtual bool request(std::shared_ptr<RequestInterface>& request,
                       std::shared_ptr<ResponseCallback>& callback) = 0;
};

// Deleter of the library's shared pointer to the service manager: gives
// back the one reference the library took.
struct SharedPtrReleaseDeleter {
  void operator()(ServiceManagerInterface* manager) const {
    if (manager != nullptr) manager->release();
  }
};

}  // namespace cp

#endif  // CP_SERVICE_INTERFACES_H_
