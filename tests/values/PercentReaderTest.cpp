#include <gtest/gtest.h>

#include "values/ValueCases.h"

namespace lumen {
namespace {

TEST(ReadPercent, EnglishAndDigits) {
  testing::ExpectValues(ValueKind::kPercent, {
                                                 {"50%", "50"},
                                                 {"50 %", "50"},
                                                 {"2.5%", "2.5"},
                                                 {"-3%", "-3"},
                                                 {"100.0%", "100"},
                                                 {"fifty percent", "50"},
                                                 {"Fifty Percent", "50"},
                                                 {"fifty per cent", "50"},
                                                 {"50percent", "50"},
                                                 {"one hundred percent", "100"},
                                                 {"two point five percent", "2.5"},
                                                 // A bare number: the vocabulary says
                                                 // the slot is a percentage.
                                                 {"50", "50"},
                                                 {"seventy", "70"},
                                                 // Malformed.
                                                 {"", nullptr},
                                                 {"%", nullptr},
                                                 {"percent", nullptr},
                                                 {"50%%", nullptr},
                                                 {"%50", nullptr},
                                                 {"fifty bananas", nullptr},
                                                 {"1,00,0%", nullptr},
                                             });
}

TEST(ReadPercent, ChineseAndFullwidth) {
  testing::ExpectValues(ValueKind::kPercent, {
                                                 {"５０％", "50"},
                                                 {"百分之五十", "50"},
                                                 {"百分之二点五", "2.5"},
                                                 {"百分之一百", "100"},
                                                 {"百分之50", "50"},
                                                 {"百分之百", "100"},
                                                 {"五十%", "50"},
                                                 {"三十", "30"},
                                                 // Malformed.
                                                 {"百分", nullptr},
                                                 {"百分之", nullptr},
                                                 {"百分之百分之五", nullptr},
                                                 {"百分之五十%", nullptr},
                                             });
}

}  // namespace
}  // namespace lumen
