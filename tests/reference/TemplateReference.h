// Sentence templates matched as plainly as docs/templates.md reads, for the
// reference pipeline (ReferencePipeline.h): every sentence is expanded into
// the sentences it spells (alternatives, optional parts, every order of a
// permutation, expansion rules written out in place, every spelling of
// every list value), and each spelled sentence is matched against the
// whole query by trying every way its spaces, ranges and wildcards could
// take the query's characters. Every match is scored; the best wins by the
// documented order. Only for small templates: the expansion is bounded and
// reports when it would be too large.
#ifndef LUMEN_TESTS_REFERENCE_TEMPLATE_REFERENCE_H_
#define LUMEN_TESTS_REFERENCE_TEMPLATE_REFERENCE_H_

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/IntentResult.h"
#include "config/NluConfig.h"

namespace lumen::reference {

// One slot of a whole answer.
struct AnswerSlot {
  std::string key;
  std::string value;
  std::optional<std::string> canonical;
  int64_t start = -1;  // -1 (and length 0): a constant or context slot
  int64_t length = 0;
  bool operator==(const AnswerSlot&) const = default;
};

// An answer with everything a host sees through the C interface.
struct Answer {
  std::string intent;
  std::vector<AnswerSlot> slots;
  std::optional<std::string> response;
  bool operator==(const Answer&) const = default;
};

// The engine's answer in the same terms: slots with no place in the query
// get start -1 and length 0, as the C interface gives them.
Answer AnswerOf(const IntentResult& result);

// The best template match's score, in the terms of the documented order.
struct TemplateScore {
  int64_t coverage = 0;
  int64_t wildcardCharacters = 0;
  size_t slots = 0;         // from the query: list and wildcard slots
  size_t contextTests = 0;  // requiresContext tests passed
};

// What the templates answer: nothing matched, or the best score with every
// answer that reaches it in the first sentence that does (the order leaves
// ties between the splits of one sentence open, so any of them is right).
struct TemplateOutcome {
  bool matched = false;
  TemplateScore score;
  std::vector<Answer> answers;
};

// Thrown when the templates spell more sentences than the reference is
// willing to expand.
struct TooLarge : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class TemplateReference {
 public:
  explicit TemplateReference(const NluConfig& config);

  bool empty() const { return !any_; }

  // Throws TooLarge.
  TemplateOutcome Match(const std::string& query, const TemplateContext& context) const;

 private:
  const NluConfig& config_;
  bool any_ = false;
};

}  // namespace lumen::reference

#endif  // LUMEN_TESTS_REFERENCE_TEMPLATE_REFERENCE_H_
