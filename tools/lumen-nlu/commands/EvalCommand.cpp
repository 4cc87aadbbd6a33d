#include "commands/EvalCommand.h"

#include <CLI/CLI.hpp>
#include <chrono>
#include <fstream>

#include "cli/EngineSetup.h"
#include "cli/ExitCodes.h"
#include "cli/FileText.h"
#include "cli/ToolError.h"
#include "commands/StrictCheck.h"
#include "eval/Evaluation.h"
#include "eval/FailureCauses.h"
#include "eval/JUnitReport.h"
#include "eval/ProgressBar.h"
#include "eval/ReportFormat.h"
#include "eval/TestSet.h"
#include "host/InstalledEngine.h"
#include "output/StandardStreams.h"
#include "output/TextTable.h"

namespace lumen::cli {

CLI::App* EvalCommand::Register(CLI::App& app) {
  CLI::App* sub = app.add_subcommand(
      "eval", "Score a configuration against a test set (one JSON object per line)");
  sub->add_option("--config", config_, "The JSON configuration file")
      ->required()
      ->check(CLI::ExistingFile)
      ->type_name("FILE");
  sub->add_option("--tests", tests_,
                  "Test set: {\"query\":..,\"intent\":..,\"slots\":[{\"key\":..,\"value\":..}]} "
                  "per line; - reads it from standard input. Or test YAML of a template set: "
                  "a .yaml file, or a folder of them (docs/import.md)")
      ->required()
      ->check(CLI::Validator(
          [](const std::string& path) {
            return path == kStandardInputPath ? std::string() : CLI::ExistingPath(path);
          },
          "", ""))
      ->type_name("FILE.jsonl|YAML");
  sub->add_option("--lists", lists_,
                  "A JSON object of template lists that replace the configuration's lists of the "
                  "same name")
      ->check(CLI::ExistingFile)
      ->type_name("FILE");
  sub->add_flag("--json", json_, "Print the report as one JSON object");
  AddStrictFlag(*sub, strict_);
  sub->add_option("--min-accuracy", minAccuracy_,
                  "Exit 1 when the intent accuracy is below X (a fraction, 0 to 1)")
      ->check(CLI::Range(0.0, 1.0))
      ->type_name("X");
  sub->add_option("--min-score", minScore_,
                  "Count an answer whose score (docs/ranking.md) is below X as \"unknown\"")
      ->check(CLI::Range(0.0, 1.0))
      ->type_name("X");
  sub->add_option("--min-slot-f1", minSlotF1_,
                  "Exit 1 when the overall slot F1 is below X (a fraction, 0 to 1)")
      ->check(CLI::Range(0.0, 1.0))
      ->type_name("X");
  sub->add_option("--junit", junit_,
                  "Also write a JUnit XML report to FILE: one testcase per query, a failure "
                  "for each wrong answer")
      ->type_name("FILE");
  sub->add_option("--failures", maxFailures_, "How many failures to list")
      ->capture_default_str()
      ->type_name("N");
  sub->footer(
      "The configuration is evaluated as given: no service manager is attached, so no\n"
      "stored copy replaces it. The engine's own lines are dropped unless --engine-log\n"
      "is given; 'lumen-nlu check' reports what the engine would complain about.\n"
      "Each query whose intent was wrong is explained once more, by the engine's trace,\n"
      "to name its cause (docs/evaluation.md lists them).");
  return sub;
}

void EvalCommand::NameCauses(Evaluation& evaluation) const {
  const std::vector<Outcome>& outcomes = evaluation.outcomes();
  const bool anyFailed =
      std::any_of(outcomes.begin(), outcomes.end(), [](const Outcome& o) { return o.failed; });
  if (!anyFailed) return;  // a passing run asks the engine nothing more
  const bool anyWrong = std::any_of(outcomes.begin(), outcomes.end(),
                                    [](const Outcome& o) { return !o.intentRight; });
  // A cause needs the trace; the nearest template is named where there is one.
  std::optional<TraceSource> traces;
  try {
    traces.emplace();
  } catch (const ToolError&) {
    if (anyWrong) throw;
    return;
  }
  for (size_t i = 0; i < outcomes.size(); ++i) {
    if (!outcomes[i].intentRight) evaluation.SetCause(i, traces->Diagnose(outcomes[i]));
    if (outcomes[i].failed) {
      if (std::optional<NearestTemplate> nearest = traces->Nearest(outcomes[i])) {
        evaluation.SetNearest(i, std::move(*nearest));
      }
    }
  }
}

void EvalCommand::WriteJUnit(const EvalReport& report) const {
  std::ofstream out(junit_, std::ios::binary | std::ios::trunc);
  const std::string xml = JUnitXml(report, "lumen-nlu eval " + tests_);
  out.write(xml.data(), static_cast<std::streamsize>(xml.size()));
  out.close();
  if (!out) throw ToolError("cannot write the JUnit report " + junit_, kExitFailed);
}

int EvalCommand::Run(const GlobalOptions& global) {
  // The test set first: a broken one is an input error before any work.
  const std::vector<TestCase> tests = ReadTestSet(tests_);
  if (strict_) RequireStrict(nullptr, config_);
  const EngineLibrary library = StartEngine(global, config_, nullptr);
  // The installed engine answers as Process does, with the slots'
  // canonical values besides; its lines go to --engine-log or nowhere.
  InstalledEngine engine(library, global.engineLog.empty());
  if (!lists_.empty()) {
    engine.UseLists(ReadFileText(config_), ReadFileText(lists_), global.engineLog.empty());
  }

  Evaluation evaluation(maxFailures_);
  {
    ProgressBar progress("eval", tests.size());
    for (size_t i = 0; i < tests.size(); ++i) {
      const auto start = std::chrono::steady_clock::now();
      EngineAnswer asked = tests[i].context.empty() ? engine.Ask(tests[i].query)
                                                    : engine.Ask(tests[i].query, &tests[i].context);
      const auto elapsed = std::chrono::steady_clock::now() - start;
      Answer answer;
      answer.intent = std::move(asked.result.intent);
      for (NluSlot& slot : asked.result.slots) {
        answer.slots.emplace_back(std::move(slot.key), std::move(slot.value));
      }
      answer.canonical = std::move(asked.canonical);
      answer.score = asked.score;
      if (asked.errorCode == 0 && !answer.intent.empty() && answer.intent != "unknown") {
        // The second answer's score, for the margin; not part of the
        // latency.
        const EngineAnswer two = engine.AskAlternatives(
            tests[i].query, tests[i].context.empty() ? nullptr : &tests[i].context, 2);
        if (two.alternatives.size() > 1) answer.secondScore = two.alternatives[1].score;
      }
      if (minScore_ >= 0 && asked.errorCode == 0 && answer.score < minScore_) {
        answer.intent = "unknown";
        answer.slots.clear();
        answer.canonical.clear();
        answer.score = 0;
        answer.secondScore = 0;
      }
      evaluation.Add(tests[i], std::move(answer),
                     std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
      progress.Update(i + 1);
    }
  }
  NameCauses(evaluation);
  const EvalReport report = evaluation.Finish();
  if (!junit_.empty()) WriteJUnit(report);
  WriteResult(json_ ? ReportJson(report) + "\n" : ReportText(report));
  FlushResults();

  int exit = kExitSuccess;
  if (minAccuracy_ >= 0 && report.intentAccuracy() < minAccuracy_) {
    Message("intent accuracy " + FormatPercent(report.intentAccuracy()) + " is below " +
            FormatPercent(minAccuracy_));
    exit = kExitFailed;
  }
  if (minSlotF1_ >= 0 && report.slotF1() < minSlotF1_) {
    Message("slot F1 " + FormatPercent(report.slotF1()) + " is below " + FormatPercent(minSlotF1_));
    exit = kExitFailed;
  }
  return exit;
}

}  // namespace lumen::cli
