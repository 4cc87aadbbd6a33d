// Strict UTF-8 and JSON string literals, one copy of each for the engine and
// its hosts (lumen_support): the C interface's explanation, the linter's
// messages, the tool's JSON writer and its HTTP service all use these.
#ifndef LUMEN_SUPPORT_UTF8_TEXT_H_
#define LUMEN_SUPPORT_UTF8_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

// Utf8SequenceLength, AppendJsonString and JsonString, header-only.
#include "support/JsonText.h"

namespace lumen {

// True when text is made of strict UTF-8 sequences only (Utf8SequenceLength).
bool IsValidUtf8(std::string_view text);

// text with every byte that starts no such sequence replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);

}  // namespace lumen

#endif  // LUMEN_SUPPORT_UTF8_TEXT_H_
