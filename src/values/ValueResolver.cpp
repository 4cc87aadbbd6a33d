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

// text with each run of White_Space written as one U+0020.
WString Collapsed(WStringView text) {
  WString out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (!IsWhiteSpace(text[i])) {
      out.push_back(text[i]);
    } else if (i == 0 || !IsWhiteSpace(text[i - 1])) {
      out.push_back(U' ');
    }
  }
  return out;
}

}  // namespace

ValueResolver::ValueResolver(const ValueMap& values, const ValueKindMap& kinds,
                             const MatchOptions& options)
    : caseInsensitive_(options.caseInsensitive), collapseWhitespace_(options.collapseWhitespace) {
  for (const auto& [tag, words] : values) {
    TagValues& entry = tags_[tag];
    for (const auto& [word, value] : words) {
      entry.exact.emplace(word, value);
      // Collapsed, the first word in code-point order of a spelling keeps it.
      if (collapseWhitespace_) entry.collapsed.emplace(Collapsed(word), value);
      // The words come in code-point order: the first to fold to a key
      // keeps it.
      if (caseInsensitive_) {
        entry.folded.emplace(collapseWhitespace_ ? Folded(Collapsed(word)) : Folded(word), value);
      }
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
  const WString collapsed = collapseWhitespace_ ? Collapsed(text) : WString();
  if (collapseWhitespace_) {
    if (const auto word = entry.collapsed.find(collapsed); word != entry.collapsed.end()) {
      return word->second;
    }
  }
  if (caseInsensitive_) {
    const WString key = Folded(collapseWhitespace_ ? WStringView(collapsed) : WStringView(text));
    if (const auto word = entry.folded.find(key); word != entry.folded.end()) {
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
