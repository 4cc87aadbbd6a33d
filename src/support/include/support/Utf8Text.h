// Strict UTF-8 and JSON string literals, one copy of each for the engine and
// its hosts (lumen_support): the C interface's explanation, the linter's
// messages, the tool's JSON writer and its HTTP service all use these.
#ifndef LUMEN_SUPPORT_UTF8_TEXT_H_
#define LUMEN_SUPPORT_UTF8_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace lumen {

// The length of the UTF-8 sequence at the start of text (1 to 4), or 0 when
// none starts there or text is empty. Strict: no continuation byte as a
// lead, no sequence cut short, no overlong form, no surrogate (U+D800 to
// U+DFFF), nothing past U+10FFFF.
size_t Utf8SequenceLength(std::string_view text);

// True when text is made of such sequences only.
bool IsValidUtf8(std::string_view text);

// text with every byte that starts no such sequence replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);

// Appends text as a JSON string literal, quotes included: every byte that
// starts no UTF-8 sequence becomes U+FFFD, '"' and '\' and the controls are
// escaped (\b \f \n \r \t, the others and DEL as \u00xx with lower-case
// digits), everything else is copied.
void AppendJsonString(std::string& out, std::string_view text);
std::string JsonString(std::string_view text);

}  // namespace lumen

#endif  // LUMEN_SUPPORT_UTF8_TEXT_H_
