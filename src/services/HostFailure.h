// The one report for an exception thrown by the host's code into the
// library. The library's own messages say nothing about such failures, so
// this line goes to standard error, naming the step that failed.
#ifndef LUMEN_SERVICES_HOST_FAILURE_H_
#define LUMEN_SERVICES_HOST_FAILURE_H_

namespace lumen {

// Prints "<where>: <what>" and a line end on standard error, with any
// credentials in what masked and its control characters escaped.
void ReportHostFailure(const char* where, const char* what);

}  // namespace lumen

#endif  // LUMEN_SERVICES_HOST_FAILURE_H_
