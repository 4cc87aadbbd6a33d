// The page GET / serves: a query box over the server's own endpoints, the
// answer with its slots marked over the query, and from the trace the
// tags, the combinations tried and the rule that matched, with the
// canonical values, the reason of a failure and the causes of a miss. HTML, CSS and
// script in one text built into the binary; it loads nothing from
// anywhere else.
#ifndef LUMEN_NLU_SERVE_PLAYGROUND_H_
#define LUMEN_NLU_SERVE_PLAYGROUND_H_

#include <string>
#include <string_view>

namespace lumen::cli {

std::string_view PlaygroundPage();

// The page naming configFile (the --config the server was started with;
// an attribute, escaped as HTML), which it shows with the version.
std::string PlaygroundPageFor(std::string_view configFile);

}  // namespace lumen::cli

#endif  // LUMEN_NLU_SERVE_PLAYGROUND_H_
