// The configuration text kept in the host's key/value storage under
// "corvel_nlu_remote_config": written after a download, read at start.
// Both run on any thread; each looks the storage up afresh.
#ifndef LUMEN_SERVICES_STORED_CONFIG_H_
#define LUMEN_SERVICES_STORED_CONFIG_H_

#include <string>

#include "support/ServiceKeys.h"

namespace lumen {

// Reads the stored text into text, whatever it is (it is not judged here).
// True only when a non-empty text was read.
// Without a storage service prints "storage is null", without a key/value
// storage "kv_storage is null" (after the lookup messages), and returns
// false with text unchanged. An exception from the host's storage is
// reported on standard error and counts as no stored text.
bool ReadStoredConfig(std::string& text);

// Stores text unchanged. Returns the storage's result; false, with the
// same messages as ReadStoredConfig, when the storage cannot be reached or
// throws. A storage that refuses the write (its set answers false) gets one
// line on standard error, so that a lost download never passes in silence.
bool WriteStoredConfig(const std::string& text);

}  // namespace lumen

#endif  // LUMEN_SERVICES_STORED_CONFIG_H_
