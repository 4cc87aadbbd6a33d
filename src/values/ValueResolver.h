// Canonical values of slots: a slot's text as the configuration's "values"
// name it (synonyms), or as its "valueKinds" read it (ValueReaders.h).
//
// Built once from a configuration and immutable afterwards: Resolve may be
// called on any number of threads at once.
//
// The engine builds one in Init (NluEngine::values) and gives an answer's
// slots theirs with NluEngine::CanonicalValues, that is
//   ValueResolver resolver(*config);             // once, beside the engine
//   std::vector<std::optional<std::string>> canonical =
//       ResolveSlots(resolver, result.slots);    // per answer
// one entry per slot, in the slots' order; nothing where a slot has none.
#ifndef LUMEN_VALUES_VALUE_RESOLVER_H_
#define LUMEN_VALUES_VALUE_RESOLVER_H_

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/IntentResult.h"
#include "common/WideString.h"
#include "config/MatchOptions.h"
#include "config/NluConfig.h"
#include "values/CivilTime.h"

namespace lumen {

class ValueResolver {
 public:
  ValueResolver() = default;  // resolves nothing
  // options.caseInsensitive makes the synonyms' words match regardless of
  // case (simple case folding), options.collapseWhitespace compares them
  // with each run of White_Space as one space; trimPunctuation leaves a
  // slot's own text as it is.
  ValueResolver(const ValueMap& values, const ValueKindMap& kinds, const MatchOptions& options);
  // The configuration's values and valueKinds, and its builtins as kinds
  // too (a builtin's kind where valueKinds names another).
  explicit ValueResolver(const NluConfig& config);

  // The canonical value (UTF-8) of text as a slot of tag: the value of the
  // word of values[tag] that text is (the exact word first, then with white
  // space collapsed, then case insensitive: the first word in code-point
  // order that collapses or folds the same),
  // else text read as valueKinds[tag]; nothing when neither gives one. The
  // date kinds resolve relative to reference, or to the host's clock and
  // time zone when it is null.
  std::optional<std::string> Resolve(std::string_view tag, const WString& text,
                                     const ReferenceTime* reference = nullptr) const;

  // True when no tag has values or a kind: every Resolve gives nothing.
  bool empty() const { return tags_.empty(); }
  // True when some tag has a date kind: its values depend on the reference.
  bool readsDates() const { return readsDates_; }

 private:
  using WordValues = std::unordered_map<WString, std::string, WideTextHash, std::equal_to<>>;
  struct TagValues {
    WordValues exact;
    WordValues folded;     // by the folded word; with caseInsensitive only
    WordValues collapsed;  // by the word with its white space collapsed; with collapseWhitespace
    std::optional<ValueKind> kind;
  };

  std::map<std::string, TagValues, std::less<>> tags_;
  bool caseInsensitive_ = false;
  bool collapseWhitespace_ = false;
  bool readsDates_ = false;
};

// Each slot's canonical value, by its tag and text, in the slots' order; the
// date kinds relative to reference, or to the host's clock read once for
// all the slots when it is null.
std::vector<std::optional<std::string>> ResolveSlots(const ValueResolver& resolver,
                                                     const std::vector<Tag>& slots,
                                                     const ReferenceTime* reference = nullptr);

}  // namespace lumen

#endif  // LUMEN_VALUES_VALUE_RESOLVER_H_
