// The page GET / serves: a query box over the server's own endpoints, the
// answer with its slots marked over the query, and from the trace the
// tags, the combinations tried and the rule that matched. HTML, CSS and
// script in one text built into the binary; it loads nothing from
// anywhere else.
#ifndef LUMEN_NLU_SERVE_PLAYGROUND_H_
#define LUMEN_NLU_SERVE_PLAYGROUND_H_

#include <string_view>

namespace lumen::cli {

std::string_view PlaygroundPage();

}  // namespace lumen::cli

#endif  // LUMEN_NLU_SERVE_PLAYGROUND_H_
