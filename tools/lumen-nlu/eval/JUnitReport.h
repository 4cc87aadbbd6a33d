// The evaluation as a JUnit XML report, for CI systems that show test
// results: one <testcase> per case of the test set (name: the query,
// classname: the expected intent), a <failure> for each that failed with
// what was expected and what came back, and why when the intent was wrong.
#ifndef LUMEN_NLU_EVAL_JUNIT_REPORT_H_
#define LUMEN_NLU_EVAL_JUNIT_REPORT_H_

#include <string>
#include <string_view>

#include "eval/Evaluation.h"

namespace lumen::cli {

// The whole document, UTF-8, ending with '\n'.
std::string JUnitXml(const EvalReport& report, const std::string& suiteName);

// text as XML character data or attribute value: the markup characters
// and quotes as references, tab, line feed and carriage return as
// references too (an attribute keeps them so), a sequence that is not
// UTF-8 as U+FFFD, and the characters XML cannot hold at all (the other
// C0 controls, U+FFFE, U+FFFF) spelt as "\u" and four hex digits.
std::string XmlEscape(std::string_view text);

}  // namespace lumen::cli

#endif  // LUMEN_NLU_EVAL_JUNIT_REPORT_H_
