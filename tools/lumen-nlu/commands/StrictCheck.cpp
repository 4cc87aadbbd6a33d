/*
 * Refuses a configuration that has check errors before an engine is built from it. RequireStrict
 * gets the errors from StrictErrors as one text, splits it again at the newlines to print and
 * count them, and returns normally only when that text is empty. A null services pointer, or
 * services without storage, means the file alone is checked.
 */
#include "commands/StrictCheck.h"

#include <CLI/CLI.hpp>
#include <optional>

#include "cli/ExitCodes.h"
#include "cli/FileText.h"
#include "cli/ToolError.h"
#include "host/HostServices.h"
#include "lumen_nlu.h"
#include "lumen_nlu.hpp"
#include "output/StandardStreams.h"
#include "support/ServiceKeys.h"
#include "support/TextPosition.h"

namespace lumen::cli {

void AddStrictFlag(CLI::App& sub, bool& strict) {
  sub.add_flag("--strict", strict,
               "Refuse (exit 2, with check's errors) a configuration in which 'lumen-nlu check' "
               "finds errors, such as a rule or pattern that does not compile");
}

std::string StrictErrors(HostServices* services, const std::string& configFile) {
  std::string name = configFile;
  std::optional<std::string> text;
  if (services != nullptr && services->storage() != nullptr) {
    try {
      std::optional<std::string> stored = services->storage()->Read(kStoredConfigKey);
      int64_t version = 0;
      // An empty value, or one whose version cannot be read, leaves text unset, so the file is
      // checked instead.
      if (stored && !stored->empty() &&
          lumen_config_version(stored->data(), stored->size(), &version, nullptr) == LUMEN_OK) {
        // The name changes together with the text, so each error names the source that was really
        // checked.
        name = "the stored copy in " + services->storage()->path();
        text = std::move(stored);
      }
    } catch (const ToolError&) {
      // The engine's own read reports the database's trouble; the start
      // then uses the file.
    }
  }
  if (!text) text = ReadFileText(configFile);
  std::string errors;
  for (const nlu::Finding& f : nlu::CheckConfig(*text)) {
    if (f.severity != LUMEN_FINDING_ERROR) continue;
    // The closing newline matters: RequireStrict finds lines by it, and a last line without one
    // would be neither printed nor counted.
    errors += name + ":" + std::to_string(f.line) + ":" + std::to_string(f.column) + ": error [" +
              f.kind + "]: " + ValidUtf8(f.message) + "\n";
  }
  return errors;
}

void RequireStrict(HostServices* services, const std::string& configFile) {
  const std::string errors = StrictErrors(services, configFile);
  if (errors.empty()) return;
  size_t count = 0;
  // One message line each, control characters escaped.
  for (size_t start = 0, end; (end = errors.find('\n', start)) != std::string::npos;
       start = end + 1) {
    Message(std::string_view(errors).substr(start, end - start));
    ++count;
  }
  throw ToolError("--strict: " + std::to_string(count) +
                  " error(s) in the configuration (above); nothing answered. Fix them ('lumen-nlu "
                  "check' gives the same lines) or leave out --strict");
}

}  // namespace lumen::cli
