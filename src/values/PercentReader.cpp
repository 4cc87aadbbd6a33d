#include "values/DateTimeReader.h"
#include "values/NumberReader.h"
#include "values/ValueReaders.h"

namespace lumen {

namespace {

bool StartsWith(WStringView text, WStringView prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(WStringView text, WStringView suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The text without its percent marker, or the whole text when it has none.
// Nothing when a marker stands alone.
std::optional<WStringView> WithoutMarker(WStringView text) {
  static constexpr WStringView kMarkers[] = {U"%", U"per cent", U"percent"};
  if (StartsWith(text, U"百分之")) {
    text.remove_prefix(3);
    if (text == U"百") return U"一百";  // "百分之百"
  } else {
    for (WStringView marker : kMarkers) {
      if (EndsWith(text, marker)) {
        text.remove_suffix(marker.size());
        break;
      }
    }
  }
  return text.empty() ? std::nullopt : std::optional<WStringView>(text);
}

}  // namespace

std::optional<std::string> ReadPercentValue(WStringView text) {
  if (text.size() > kMaxValueTextLength) return std::nullopt;
  const WString normalized = NormalizeValueText(text);
  std::optional<WStringView> number = WithoutMarker(normalized);
  if (!number) return std::nullopt;
  std::optional<Decimal> value = ReadNumber(*number);
  if (!value) return std::nullopt;
  return value->ToString();
}

std::optional<std::string> ReadNumberValue(WStringView text) {
  std::optional<Decimal> value = ReadNumber(text);
  if (!value) return std::nullopt;
  return value->ToString();
}

bool IsDateTimeKind(ValueKind kind) {
  return kind == ValueKind::kDate || kind == ValueKind::kTime || kind == ValueKind::kDateTime;
}

std::optional<std::string> ReadValue(ValueKind kind, WStringView text,
                                     const ReferenceTime* reference) {
  switch (kind) {
    case ValueKind::kNumber: return ReadNumberValue(text);
    case ValueKind::kPercent: return ReadPercentValue(text);
    case ValueKind::kDuration: return ReadDurationValue(text);
    case ValueKind::kDate:
    case ValueKind::kTime:
    case ValueKind::kDateTime: {
      const DateTimeKind dateKind = kind == ValueKind::kDate   ? DateTimeKind::kDate
                                    : kind == ValueKind::kTime ? DateTimeKind::kTime
                                                               : DateTimeKind::kDateTime;
      if (reference != nullptr) return ReadDateTimeValue(dateKind, text, *reference);
      return ReadDateTimeValue(dateKind, text, ReferenceTime::FromHostClock());
    }
  }
  return std::nullopt;
}

}  // namespace lumen
