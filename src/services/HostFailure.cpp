#include "services/HostFailure.h"

#include <string>

#include "common/Log.h"
#include "support/LogRedaction.h"

namespace lumen {

void ReportHostFailure(const char* where, const char* what) {
  std::string line = where;
  line += ": ";
  line += LoggableText(what);
  LogErrorLine(line);
}

}  // namespace lumen
