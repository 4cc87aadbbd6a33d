// Errors of the regular-expression layer. Both derive from the standard
// exception family, so each pipeline stage catches them at its boundary.
#ifndef LUMEN_COMMON_REGEX_REGEX_ERROR_H_
#define LUMEN_COMMON_REGEX_REGEX_ERROR_H_

#include <stdexcept>
#include <string>

namespace lumen::regex {

// What went wrong in a pattern, in the categories of std::regex_constants.
enum class RegexErrorCode {
  kCollate = 0,
  kCtype = 1,
  kEscape = 2,
  kBackref = 3,
  kBrack = 4,
  kParen = 5,
  kBrace = 6,
  kBadBrace = 7,
  kRange = 8,
  kSpace = 9,
  kBadRepeat = 10,
  kComplexity = 11,
  kStack = 12,
  kNull = 13,  // a pattern std refuses for a reason of its own (a NUL, say)
};

// A pattern that is not valid in its grammar, or that the backend cannot
// compile. what() names the reason (and the position where one is known).
class RegexError : public std::runtime_error {
 public:
  RegexError(RegexErrorCode code, const std::string& message)
      : std::runtime_error(message), code_(code) {}
  RegexErrorCode code() const { return code_; }

 private:
  RegexErrorCode code_;
};

// A match that ran past the layer's limits (match steps, heap, JIT stack,
// or the work budget of one search).
class RegexLimitError : public std::runtime_error {
 public:
  explicit RegexLimitError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace lumen::regex

#endif  // LUMEN_COMMON_REGEX_REGEX_ERROR_H_
