// The objects behind lumen_nlu.h's opaque types, and the guard every entry
// point runs its work under.
#ifndef LUMEN_CAPI_CAPI_OBJECTS_H_
#define LUMEN_CAPI_CAPI_OBJECTS_H_

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CorvelLumenNlu.h"
#include "common/Log.h"
#include "engine/NluEngine.h"
#include "lumen_nlu.h"

struct lumen_error {
  lumen_status status = LUMEN_OK;
  std::string message;
};

// The host's log callback, as the engine's log sink calls it.
struct lumen_host_log {
  lumen_log_fn fn = nullptr;
  void* context = nullptr;
  bool lineEnds = false;  // lumen_build_options::log_line_ends
};

struct lumen_engine {
  lumen_engine(std::shared_ptr<const lumen::NluEngine> built, const lumen_host_log& hostLog);
  lumen_engine(const lumen_engine&) = delete;
  lumen_engine& operator=(const lumen_engine&) = delete;

  std::atomic<int64_t> references{1};
  const std::shared_ptr<const lumen::NluEngine> engine;
  const lumen_host_log log;
  lumen::LogSink sink;  // writes to log; set for every call into engine
};

struct lumen_result {
  int32_t errorCode = 0;
  NluResult record;
  std::vector<std::optional<std::string>> canonical;  // one per slot of record
  std::vector<lumen_slot> slots;                      // point into record's slots and canonical
  std::optional<std::string> response;                // the template group's
  double score = 0;                                   // the answer's (docs/ranking.md)
  std::vector<uint32_t> edits;                        // one per slot of record (option fuzzy)
};

struct lumen_result_list {
  lumen_result answer;  // the answer lumen_engine_parse gives
  std::vector<std::unique_ptr<lumen_result>> results;
};

struct lumen_config_builder {
  NluBuildConfig record;
};

namespace lumen::capi {

// The sink that hands the engine's text to log (nothing when log.fn is
// null). log must outlive the sink.
LogSink SinkFor(const lumen_host_log& log);

// The host's log settings from options (which may be null).
lumen_host_log HostLogOf(const lumen_build_options* options);

// Stores an error object in *error (when error is not null and the object
// can be made) and returns status. Never throws.
lumen_status Fail(lumen_error** error, lumen_status status, std::string_view message) noexcept;

// A (pointer, length) text argument: null only with length 0, and a length
// an object can have.
bool ValidText(const char* text, size_t length);

// Runs body, which returns a status (reporting its failures with Fail);
// turns what it throws into LUMEN_NO_MEMORY or LUMEN_INTERNAL.
template <typename Body>
lumen_status Guarded(lumen_error** error, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return Fail(error, LUMEN_NO_MEMORY, "out of memory");
  } catch (const std::exception& e) {
    return Fail(error, LUMEN_INTERNAL, e.what());
  } catch (...) {
    return Fail(error, LUMEN_INTERNAL, "unknown error");
  }
}

}  // namespace lumen::capi

#endif  // LUMEN_CAPI_CAPI_OBJECTS_H_
