// Placeholder until the Extended translator lands: passes the pattern through.
#include "common/regex/Translate.h"

namespace lumen::regex {

WString TranslateExtended(WStringView pattern) { return WString(pattern); }

}  // namespace lumen::regex
