// The names the engine asks its host's services for: the gray entry that
// announces a published configuration, and the key/value storage entry
// that keeps the downloaded copy. A host that publishes or inspects them
// (lumen-nlu update) uses these, so the two never disagree.
#ifndef LUMEN_SERVICES_SERVICE_KEYS_H_
#define LUMEN_SERVICES_SERVICE_KEYS_H_

namespace lumen {

inline constexpr char kGrayNamespace[] = "corvel";
inline constexpr char kGrayConfigKey[] = "lumen_nlu_config";
inline constexpr char kStoredConfigKey[] = "corvel_nlu_remote_config";

}  // namespace lumen

#endif  // LUMEN_SERVICES_SERVICE_KEYS_H_
