// A small random source for generated test cases: the same numbers from a
// seed on every platform and standard library (std's distributions are
// not), so that a failure found once is found again.
#ifndef LUMEN_TESTS_SUPPORT_RNG_H_
#define LUMEN_TESTS_SUPPORT_RNG_H_

#include <cstdint>

namespace lumen::testing {

// SplitMix64.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  // A number in [0, n). REQUIRES: n > 0.
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }
  // True with the given chance in percent.
  bool Chance(uint32_t percent) { return Below(100) < percent; }

 private:
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint64_t state_;
};

}  // namespace lumen::testing

#endif  // LUMEN_TESTS_SUPPORT_RNG_H_
