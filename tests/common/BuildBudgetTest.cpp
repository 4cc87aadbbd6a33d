// The build budget of one pattern or rule: the translators and the facts
// behind a summary charge it, past it they refuse with BuildBudgetError
// (a RegexError), and a text's share (BuildShare) holds its work.
#include <gtest/gtest.h>

#include <string>

#include "regex/BuildBudget.h"
#include "regex/CompiledRegex.h"
#include "regex/Translate.h"

namespace lumen::regex {
namespace {

// w0|w1|...: n alternatives.
WString Alternatives(int n) {
  WString text;
  for (int i = 0; i < n; ++i) {
    if (i != 0) text += U'|';
    text += U'w';
    for (const char c : std::to_string(i)) text += static_cast<WChar>(c);
  }
  return text;
}

TEST(BuildBudget, PastItsBudgetATextIsRefusedAsOneThatDoesNotCompile) {
  const WString pattern = Alternatives(2000);
  const WString rule = U"<a> (" + pattern + U")";
  {
    const BuildBudget budget(100);
    EXPECT_THROW((void)SummarizeEcmaScript(pattern), BuildBudgetError);
  }
  {
    const BuildBudget budget(100);
    EXPECT_THROW((void)CompiledRegex::CompileEcmaScript(pattern), RegexError);
  }
  {
    const BuildBudget budget(100);
    try {
      (void)SummarizeExtended(rule, PlaceholderList::kLeaveOut);
      ADD_FAILURE() << "no refusal";
    } catch (const BuildBudgetError& e) {
      EXPECT_STREQ(e.what(), "its translation is past its build budget of 100 steps");
    }
  }
  // Its share holds a text's work, and so does no budget at all.
  for (const WString& text : {pattern, Alternatives(12000)}) {
    const BuildBudget budget(BuildShare(text.size()));
    EXPECT_NO_THROW((void)SummarizeEcmaScript(text));
    EXPECT_NO_THROW((void)CompiledRegex::CompileEcmaScript(text));
  }
  EXPECT_NO_THROW((void)SummarizeEcmaScript(pattern));
}

TEST(BuildBudget, TheInnerBudgetIsChargedAndTheOuterComesBack) {
  const WString pattern = Alternatives(300);
  const BuildBudget outer(BuildShare(pattern.size()));
  {
    const BuildBudget inner(10);
    EXPECT_THROW((void)SummarizeEcmaScript(pattern), BuildBudgetError);
  }
  EXPECT_NO_THROW((void)SummarizeEcmaScript(pattern));
}

}  // namespace
}  // namespace lumen::regex
