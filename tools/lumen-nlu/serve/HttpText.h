// The small text jobs of the HTTP server: form decoding of a query
// string, the strict UTF-8 check every query and body passes, the
// constant-time comparison of a bearer token, and the JSON body of a
// refused request.
#ifndef LUMEN_NLU_SERVE_HTTP_TEXT_H_
#define LUMEN_NLU_SERVE_HTTP_TEXT_H_

#include <optional>
#include <string>
#include <string_view>

namespace lumen::cli {

// True when text is UTF-8 with nothing a strict reader refuses: no stray
// or missing continuation bytes, no overlong forms, no surrogates, nothing
// past U+10FFFF.
bool IsStrictUtf8(std::string_view text);

// The value of name in a query string ("a=1&q=play+x%20y"), decoded as a
// form is: '+' is a space, %XX a byte. Nothing when name is absent or a
// value of it has a malformed escape (% not followed by two hex digits).
// The first occurrence wins; a name without '=' has the empty value.
std::optional<std::string> FormValue(std::string_view queryString, std::string_view name);

// True when the form escapes of queryString are all well formed.
bool FormIsWellFormed(std::string_view queryString);

// a == b in time that depends on the lengths only, not on where the texts
// first differ.
bool ConstantTimeEquals(std::string_view a, std::string_view b);

// What a client sent, as a log line may hold it: printable ASCII stays,
// except the space, '"' and '\\', which with the control characters are
// written \xHH; UTF-8 stays; a byte that is not UTF-8 is written %HH. So
// an escaped text holds no space and no quote, and a log line's fields
// cannot be forged by what is inside one.
std::string EscapeForLog(std::string_view text);

// {"status": status, "message": message} and a line end.
std::string StatusBody(int status, std::string_view message);

}  // namespace lumen::cli

#endif  // LUMEN_NLU_SERVE_HTTP_TEXT_H_
