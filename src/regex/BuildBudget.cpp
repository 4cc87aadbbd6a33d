#include "regex/BuildBudget.h"

#include <string>

namespace lumen::regex {

namespace {

thread_local BuildBudget* current = nullptr;

}  // namespace

BuildBudget::BuildBudget(uint64_t steps) : share_(steps), left_(steps), previous_(current) {
  current = this;
}

BuildBudget::~BuildBudget() { current = previous_; }

void BuildBudget::Charge(uint64_t steps) {
  BuildBudget* budget = current;
  if (budget == nullptr) return;
  if (steps <= budget->left_) {
    budget->left_ -= steps;
    return;
  }
  budget->left_ = 0;
  throw BuildBudgetError("its translation is past its build budget of " +
                         std::to_string(budget->share_) + " steps");
}

}  // namespace lumen::regex
