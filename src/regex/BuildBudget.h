// The build budget: the work one pattern or rule may take to be read,
// summarised and translated while an engine is built. Every step of the
// translators (each term they read) and of the facts behind a summary
// (each clause compared, each stretch joined, each first character
// carried) is charged to the budget the current thread holds; past it the
// pattern or rule is refused with a RegexError, as one that does not
// compile is, and the rest of the configuration builds.
//
// A pattern's or rule's share is proportional to its length (BuildShare),
// so a configuration's whole build is bounded by a multiple of its size.
// The translators' work is linear, so no text reaches its share today: the
// budget keeps it so if a later change is not.
#ifndef LUMEN_COMMON_REGEX_BUILD_BUDGET_H_
#define LUMEN_COMMON_REGEX_BUILD_BUDGET_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "regex/RegexError.h"

namespace lumen::regex {

// A pattern or rule refused for its build budget: a RegexError (so it is
// refused where one that does not compile is), told apart by its type.
class BuildBudgetError : public RegexError {
 public:
  explicit BuildBudgetError(const std::string& message)
      : RegexError(RegexErrorCode::kComplexity, message) {}
};

inline constexpr uint64_t kBuildStepsFloor = 1u << 16;
inline constexpr uint64_t kBuildStepsPerCharacter = 256;

// The steps a text of that many characters may take.
constexpr uint64_t BuildShare(size_t characters) {
  return kBuildStepsFloor + kBuildStepsPerCharacter * static_cast<uint64_t>(characters);
}

// The current thread's budget while it lives (the one it replaces comes
// back after it). Without one, charges cost nothing: the linter and the
// tests read texts unbounded.
class BuildBudget {
 public:
  explicit BuildBudget(uint64_t steps);
  ~BuildBudget();
  BuildBudget(const BuildBudget&) = delete;
  BuildBudget& operator=(const BuildBudget&) = delete;

  // Charges the current thread's budget; throws BuildBudgetError ("its
  // translation is past its build budget of N steps") once it is spent.
  static void Charge(uint64_t steps);

 private:
  uint64_t share_;
  uint64_t left_;
  BuildBudget* previous_;
};

}  // namespace lumen::regex

#endif  // LUMEN_COMMON_REGEX_BUILD_BUDGET_H_
