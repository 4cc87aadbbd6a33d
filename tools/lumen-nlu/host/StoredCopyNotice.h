// Saying so when a start answers from the stored copy an update left
// instead of the --config file the user named (parse, serve).
#ifndef LUMEN_NLU_HOST_STORED_COPY_NOTICE_H_
#define LUMEN_NLU_HOST_STORED_COPY_NOTICE_H_

#include <cstdint>
#include <optional>
#include <string>

#include "host/EngineLibrary.h"
#include "host/HostServices.h"

namespace lumen::cli {

// The version of the stored copy a start will answer from; nothing when
// the start will use the file (no services, no copy, or one that does not
// read as a configuration). Read before the start.
std::optional<int64_t> StoredCopyVersion(HostServices* services);

// After the start: when the installed engine is that copy's, one message
// line (the tool's own, kept by --quiet) names both versions and the way
// back to the file.
void NoteStoredCopy(std::optional<int64_t> stored, const EngineLibrary& library,
                    HostServices* services, const std::string& configFile);

}  // namespace lumen::cli

#endif  // LUMEN_NLU_HOST_STORED_COPY_NOTICE_H_
