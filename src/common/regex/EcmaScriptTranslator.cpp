// Placeholder until the EcmaScript translator lands: passes the pattern through.
#include "common/regex/Translate.h"

namespace lumen::regex {

WString TranslateEcmaScript(WStringView pattern) { return WString(pattern); }

}  // namespace lumen::regex
