#include "values/Decimal.h"

#include <algorithm>

namespace lumen {

namespace {

bool AllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// allDigits: the integer digits then the fraction's, the last
// fractionLength of them after the point.
std::optional<Decimal> Decimal::Make(std::string allDigits, size_t fractionLength, bool negative) {
  if (fractionLength > allDigits.size()) {
    allDigits.insert(0, fractionLength - allDigits.size(), '0');
  }
  const size_t split = allDigits.size() - fractionLength;
  Decimal d;
  const size_t first = std::min(allDigits.find_first_not_of('0'), split);
  d.int_ = allDigits.substr(first, split - first);
  d.frac_ = allDigits.substr(split);
  const size_t last = d.frac_.find_last_not_of('0');
  d.frac_.resize(last == std::string::npos ? 0 : last + 1);
  if (d.int_.size() + d.frac_.size() > kMaxValueDigits) return std::nullopt;
  d.negative_ = negative && !d.IsZero();
  return d;
}

std::optional<Decimal> Decimal::FromInteger(uint64_t value) {
  return Make(std::to_string(value), 0, false);
}

std::optional<Decimal> Decimal::FromDigits(std::string_view intDigits, std::string_view fracDigits,
                                           bool negative) {
  if (!AllDigits(intDigits) || !AllDigits(fracDigits)) return std::nullopt;
  // Leading and trailing zeros do not count towards the cap; the digits
  // between do, so a huge text is refused before it is copied.
  const size_t intStart = std::min(intDigits.find_first_not_of('0'), intDigits.size());
  const size_t fracEnd = fracDigits.find_last_not_of('0');
  intDigits.remove_prefix(intStart);
  fracDigits = fracDigits.substr(0, fracEnd == std::string_view::npos ? 0 : fracEnd + 1);
  if (intDigits.size() + fracDigits.size() > kMaxValueDigits) return std::nullopt;
  return Make(std::string(intDigits) + std::string(fracDigits), fracDigits.size(), negative);
}

Decimal Decimal::Half() {
  Decimal d;
  d.frac_ = "5";
  return d;
}

Decimal Decimal::Negated() const {
  Decimal d = *this;
  d.negative_ = !negative_ && !IsZero();
  return d;
}

Decimal Decimal::IntegerPart() const {
  Decimal d = *this;
  d.frac_.clear();
  d.negative_ = negative_ && !d.IsZero();
  return d;
}

Decimal Decimal::FractionPart() const {
  Decimal d = *this;
  d.int_.clear();
  d.negative_ = negative_ && !d.IsZero();
  return d;
}

std::string Decimal::ToString() const {
  std::string out = negative_ ? "-" : "";
  out += int_.empty() ? "0" : int_;
  if (!frac_.empty()) out += "." + frac_;
  return out;
}

std::optional<Decimal> Decimal::Plus(const Decimal& other) const {
  const size_t fraction = std::max(frac_.size(), other.frac_.size());
  std::string a = int_ + frac_ + std::string(fraction - frac_.size(), '0');
  std::string b = other.int_ + other.frac_ + std::string(fraction - other.frac_.size(), '0');
  if (a.size() < b.size()) a.swap(b);
  b.insert(0, a.size() - b.size(), '0');
  std::string sum(a.size(), '0');
  int carry = 0;
  for (size_t i = a.size(); i-- > 0;) {
    const int digit = (a[i] - '0') + (b[i] - '0') + carry;
    sum[i] = static_cast<char>('0' + digit % 10);
    carry = digit / 10;
  }
  if (carry != 0) sum.insert(0, 1, '1');
  return Make(std::move(sum), fraction, negative_);
}

std::optional<Decimal> Decimal::Times(uint32_t factor) const {
  std::string digits = int_ + frac_;
  std::string product(digits.size(), '0');
  uint64_t carry = 0;
  for (size_t i = digits.size(); i-- > 0;) {
    const uint64_t value = static_cast<uint64_t>(digits[i] - '0') * factor + carry;
    product[i] = static_cast<char>('0' + value % 10);
    carry = value / 10;
  }
  if (carry != 0) product.insert(0, std::to_string(carry));
  return Make(std::move(product), frac_.size(), negative_);
}

std::optional<Decimal> Decimal::Shifted(int exponent) const {
  // A shift past the cap could only give a value the cap refuses.
  constexpr int kMaxShift = static_cast<int>(kMaxValueDigits) + 1;
  if (IsZero()) return *this;
  if (exponent > kMaxShift || exponent < -kMaxShift) return std::nullopt;
  std::string digits = int_ + frac_;
  if (exponent >= 0) {
    const size_t shift = static_cast<size_t>(exponent);
    if (shift >= frac_.size()) {
      digits.append(shift - frac_.size(), '0');
      return Make(std::move(digits), 0, negative_);
    }
    return Make(std::move(digits), frac_.size() - shift, negative_);
  }
  return Make(std::move(digits), frac_.size() + static_cast<size_t>(-exponent), negative_);
}

}  // namespace lumen
