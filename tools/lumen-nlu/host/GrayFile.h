// The gray (feature configuration) service from a JSON file, so that a
// published configuration can be announced without a server:
//
//   {"corvel": {"lumen_nlu_config": {"version": 4, "url": "https://..."}}}
//
// The root maps namespaces to objects that map keys to values. A value
// that is a JSON string is handed out as that text; any other value (an
// object, as above, or a number) is handed out as its compact JSON text.
//
// Immutable after loading: safe for any number of threads.
#ifndef LUMEN_NLU_HOST_GRAY_FILE_H_
#define LUMEN_NLU_HOST_GRAY_FILE_H_

#include <map>
#include <memory>
#include <string>

#include "cp/ServiceInterfaces.h"

namespace lumen::cli {

class GrayFile : public cp::GrayServiceInterface {
 public:
  // No entries at all.
  GrayFile() = default;

  // Throws ToolError (usage) when the file cannot be read or is not such
  // an object (with the line and column of the fault).
  static std::shared_ptr<GrayFile> Load(const std::string& path);

  // The entry's text, defaultValue when there is none.
  std::string getConfig(const std::string& nameSpace, const std::string& key,
                        const std::string& defaultValue) override;

 private:
  std::map<std::string, std::map<std::string, std::string>> entries_;
};

}  // namespace lumen::cli

#endif  // LUMEN_NLU_HOST_GRAY_FILE_H_
