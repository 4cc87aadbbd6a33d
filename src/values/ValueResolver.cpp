#include "values/ValueResolver.h"

#include "common/UnicodeProperties.h"
#include "values/ValueReaders.h"

namespace lumen {

namespace {

WString Folded(WStringView text) {
  WString out(text);
  for (WChar& c : out) c = SimpleCaseFold(c);
  return out;
}

}  // namespace

ValueResolver::ValueResolver(const ValueMap& values, const ValueKindMap& kinds,
                             const MatchOptions& options)
    : caseInsensitive_(options.caseInsensitive) {
  for (const auto& [tag, words] : values) {
    TagValues& entry = tags_[tag];
    for (const auto& [word, value] : words) {
      entry.exact.emplace(word, value);
      // The words come in code-point order: the first to fold to a key
      // keeps it.
      if (caseInsensitive_) entry.folded.emplace(Folded(word), value);
    }
  }
  for (const auto& [tag, kind] : kinds) {
    tags_[tag].kind = kind;
    readsDates_ = readsDates_ || IsDateTimeKind(kind);
  }
}

ValueResolver::ValueResolver(const NluConfig& config)
    : ValueResolver(config.values, config.valueKinds, config.options) {
  // A builtin's tags are read as its kind: what found them.
  for (const auto& [tag, kind] : config.builtins) {
    tags_[tag].kind = kind;
    readsDates_ = readsDates_ || IsDateTimeKind(kind);
  }
}

std::optional<std::string> ValueResolver::Resolve(std::string_view tag, const WString& text,
                                                  const ReferenceTime* reference) const {
  const auto it = tags_.find(tag);
  if (it == tags_.end()) return std::nullopt;
  const TagValues& entry = it->second;
  if (const auto word = entry.exact.find(text); word != entry.exact.end()) return word->second;
  if (caseInsensitive_) {
    if (const auto word = entry.folded.find(Folded(text)); word != entry.folded.end()) {
      return word->second;
    }
  }
  if (entry.kind) return ReadValue(*entry.kind, text, reference);
  return std::nullopt;
}

std::vector<std::optional<std::string>> ResolveSlots(const ValueResolver& resolver,
                                                     const std::vector<Tag>& slots,
                                                     const ReferenceTime* reference) {
  std::optional<ReferenceTime> host;
  if (reference == nullptr && resolver.readsDates() && !slots.empty()) {
    host = ReferenceTime::FromHostClock();
    reference = &*host;
  }
  std::vector<std::optional<std::string>> out;
  out.reserve(slots.size());
  for (const Tag& slot : slots) out.push_back(resolver.Resolve(slot.name, slot.text, reference));
  return out;
}

}  // namespace lumen
