// The engine's three forms of log output, all on the process's standard
// streams, with no prefix, time stamp or level:
//  - LogPrintf: printf-style to standard output, no line end added (the
//    configuration and host-service messages run together on one line);
//  - LogLine: standard output, line end and flush (progress and answers);
//  - LogErrorLine: standard error, line end (stage failures).
// Text from outside (paths, URLs, configuration values) only ever fills a
// "%s" of LogPrintf, never the format itself.
#ifndef LUMEN_COMMON_LOG_H_
#define LUMEN_COMMON_LOG_H_

#include <string_view>

namespace lumen {

void LogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogLine(std::string_view text);
void LogErrorLine(std::string_view text);

}  // namespace lumen

#endif  // LUMEN_COMMON_LOG_H_
