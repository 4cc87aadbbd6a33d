// Exact decimal numbers for the value readers: digit strings, never binary
// floating point, so "0.1" stays "0.1" and "2.50" becomes "2.5" by rule,
// not by rounding.
#ifndef LUMEN_VALUES_DECIMAL_H_
#define LUMEN_VALUES_DECIMAL_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumen {

// The most digits a value may hold: its integer part without leading zeros
// and its fraction without trailing zeros, together. Past it a reader
// gives nothing rather than a rounded or overflowed value.
inline constexpr size_t kMaxValueDigits = 40;

class Decimal {
 public:
  Decimal() = default;  // zero

  // At most kMaxValueDigits digits, or nothing.
  static std::optional<Decimal> FromInteger(uint64_t value);
  // intDigits and fracDigits hold ASCII digits only (either may be empty);
  // nothing when another character is in them or past kMaxValueDigits.
  static std::optional<Decimal> FromDigits(std::string_view intDigits, std::string_view fracDigits,
                                           bool negative = false);
  static Decimal Half();  // 0.5

  bool negative() const { return negative_; }
  bool IsZero() const { return int_.empty() && frac_.empty(); }
  bool IsInteger() const { return frac_.empty(); }
  // The integer part without leading zeros ("" for zero), the fraction
  // without trailing zeros.
  const std::string& integerDigits() const { return int_; }
  const std::string& fractionDigits() const { return frac_; }

  Decimal Negated() const;
  Decimal IntegerPart() const;   // truncated towards zero
  Decimal FractionPart() const;  // the digits after the point, same sign

  // Canonical text: "-" only before a non-zero value, no leading zeros
  // (but "0" before the point), no trailing zeros after it, no point for
  // an integer: "0", "-4", "2.5", "0.05".
  std::string ToString() const;

  // Arithmetic on non-negative values (the sign of the result is a's);
  // nothing past kMaxValueDigits.
  std::optional<Decimal> Plus(const Decimal& other) const;
  std::optional<Decimal> Times(uint32_t factor) const;
  // The value times 10^exponent (exponent may be negative).
  std::optional<Decimal> Shifted(int exponent) const;

 private:
  static std::optional<Decimal> Make(std::string allDigits, size_t fractionLength, bool negative);

  bool negative_ = false;
  std::string int_;
  std::string frac_;
};

}  // namespace lumen

#endif  // LUMEN_VALUES_DECIMAL_H_
