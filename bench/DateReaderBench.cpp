// The date and time readers: the time to read one slot text, on the forms
// people say (English and Chinese), and how it grows with the text's
// length up to the readers' cap (256 code points).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "common/Utf8.h"
#include "values/ValueReaders.h"

namespace lumen::bench {
namespace {

const ReferenceTime& Now() {
  static const ReferenceTime now = *ReferenceTime::FromIso("2027-01-04T09:30:00+08:00");
  return now;
}

void ReadSaidForms(benchmark::State& state) {
  const std::vector<WString> texts = {
      U"tomorrow at 7 pm",      U"next friday at half past six in the evening",
      U"in an hour and a half", U"june fourteenth two thousand and seventeen",
      U"明天晚上七点",          U"下周三下午三点半",
      U"一个半小时后",          U"2027-01-05T19:00:00+08:00",
  };
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ReadValue(ValueKind::kDateTime, texts[i++ % texts.size()], &Now()));
  }
  state.SetItemsProcessed(state.iterations());
}

// A text of n characters that reads up to its end and fails there: the
// whole of it is walked.
void ReadLongText(benchmark::State& state) {
  const auto length = static_cast<size_t>(state.range(0));
  WString text;
  while (text.size() + 4 < length) text += U"at ";
  text += U"7 pm";
  for (auto _ : state) benchmark::DoNotOptimize(ReadValue(ValueKind::kDateTime, text, &Now()));
  state.counters["ns_per_char"] = benchmark::Counter(
      static_cast<double>(length),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

[[maybe_unused]] const bool kRegistered = [] {
  benchmark::RegisterBenchmark("date_reader/said", ReadSaidForms);
  benchmark::RegisterBenchmark("date_reader/length", ReadLongText)
      ->ArgName("chars")
      ->Arg(16)
      ->Arg(64)
      ->Arg(256);
  return true;
}();

}  // namespace
}  // namespace lumen::bench
