// A table of texts and the values a reader gives them.
#ifndef LUMEN_TESTS_VALUES_VALUE_CASES_H_
#define LUMEN_TESTS_VALUES_VALUE_CASES_H_

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/Utf8.h"
#include "values/ValueReaders.h"

namespace lumen::testing {

struct ValueCase {
  const char* text;      // UTF-8
  const char* expected;  // nullptr: reads as nothing
};

inline void ExpectValues(ValueKind kind, const std::vector<ValueCase>& cases) {
  for (const ValueCase& c : cases) {
    const std::optional<std::string> value = ReadValue(kind, Utf8ToWide(c.text));
    if (c.expected == nullptr) {
      EXPECT_EQ(value, std::nullopt) << c.text;
    } else {
      EXPECT_EQ(value, std::optional<std::string>(c.expected)) << c.text;
    }
  }
}

}  // namespace lumen::testing

#endif  // LUMEN_TESTS_VALUES_VALUE_CASES_H_
