#include "commands/ParseCommand.h"

#include <poll.h>
#include <rapidjson/document.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "cli/EngineSetup.h"
#include "cli/ExitCodes.h"
#include "cli/FileText.h"
#include "cli/ToolError.h"
#include "commands/ServiceFlags.h"
#include "commands/StrictCheck.h"
#include "host/InstalledEngine.h"
#include "host/StoredCopyNotice.h"
#include "output/JsonWriter.h"
#include "output/ResultFormat.h"
#include "output/StandardStreams.h"

namespace lumen::cli {

namespace {

// How long parse lets the engine's update run finish before it exits: the
// run only reads the gray entry and hands a download to the HTTP service,
// which is quick; a download still running then is cancelled.
constexpr auto kUpdateRunGrace = std::chrono::seconds(2);

// The lines of input answered on jobs threads, written in input order: a
// reader (this thread's caller) hands lines out in batches, the workers
// answer a batch each, and the answers are written as soon as every
// earlier one is. A batch takes what input is already at hand (up to
// kBatch lines), so the threads meet once per batch rather than once per
// line, and a program feeding one query at a time still gets each answer
// before it sends the next (a batch never waits for more input). At most
// kWindow batches are between reading and writing, so memory stays bounded
// whatever the input's length. Results are flushed whenever the writer
// would wait.
// Lines of a file descriptor, read in large pieces, knowing whether more
// is at hand without waiting for it.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}

  // The next line without its line end; false at the end of the input.
  bool Next(std::string& line) {
    for (;;) {
      const size_t end = buffer_.find('\n', start_);
      if (end != std::string::npos) {
        line.assign(buffer_, start_, end - start_);
        start_ = end + 1;
        return true;
      }
      if (!Fill()) {
        if (start_ >= buffer_.size()) return false;
        line.assign(buffer_, start_, std::string::npos);  // a last line without its end
        start_ = buffer_.size();
        return true;
      }
    }
  }

  // True when a whole next line is already read, or the input has more
  // bytes ready: Next would not wait for a slow writer.
  bool MoreAtHand() const {
    if (buffer_.find('\n', start_) != std::string::npos) return true;
    pollfd ready{fd_, POLLIN, 0};
    return ::poll(&ready, 1, 0) > 0;
  }

 private:
  // Appends what one read gives; false at the end or on an error.
  bool Fill() {
    if (ended_) return false;
    buffer_.erase(0, start_);
    start_ = 0;
    char piece[1 << 16];
    for (;;) {
      const ssize_t n = ::read(fd_, piece, sizeof piece);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ended_ = true;
        return false;
      }
      buffer_.append(piece, static_cast<size_t>(n));
      return true;
    }
  }

  int fd_;
  std::string buffer_;
  size_t start_ = 0;
  bool ended_ = false;
};

class OrderedPipeline {
 public:
  // The text written for the line at index (0 the first).
  using AnswerFn = std::function<std::string(const std::string&, size_t index)>;

  OrderedPipeline(unsigned jobs, AnswerFn answer) : answer_(std::move(answer)) {
    for (unsigned i = 0; i < jobs; ++i) workers_.emplace_back([this] { Work(); });
  }

  // Reads every line of input, writes every answer; returns when done.
  void Run(LineReader& input) {
    std::thread writer([this] { Write(); });
    std::string line;
    size_t lines = 0;
    size_t batches = 0;
    Batch batch;
    const auto handOut = [&] {
      batch.number = batches++;
      std::unique_lock<std::mutex> lock(mutex_);
      space_.wait(lock, [&] { return batch.number - written_ < kWindow; });
      work_.push_back(std::move(batch));
      batch = Batch();
      workReady_.notify_one();
    };
    while (input.Next(line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (batch.lines.empty()) batch.firstIndex = lines;
      batch.lines.push_back(std::move(line));
      line.clear();
      ++lines;
      if (batch.lines.size() == kBatch || !input.MoreAtHand()) handOut();
    }
    if (!batch.lines.empty()) handOut();
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      total_ = batches;
      ended_ = true;
    }
    workReady_.notify_all();
    answerReady_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    writer.join();
  }

 private:
  static constexpr size_t kBatch = 64;
  static constexpr size_t kWindow = 256;

  struct Batch {
    size_t number = 0;
    size_t firstIndex = 0;  // of its first line in the input
    std::vector<std::string> lines;
  };

  void Work() {
    for (;;) {
      Batch batch;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        workReady_.wait(lock, [&] { return !work_.empty() || ended_; });
        if (work_.empty()) return;
        batch = std::move(work_.front());
        work_.pop_front();
      }
      std::string text;
      for (size_t i = 0; i < batch.lines.size(); ++i) {
        text += answer_(batch.lines[i], batch.firstIndex + i);
      }
      const std::lock_guard<std::mutex> lock(mutex_);
      done_.emplace(batch.number, std::move(text));
      if (batch.number == written_) answerReady_.notify_one();
    }
  }

  void Write() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      auto next = done_.find(written_);
      if (next == done_.end()) {
        if (ended_ && written_ == total_) break;
        lock.unlock();
        FlushResults();
        lock.lock();
        answerReady_.wait(
            lock, [&] { return done_.count(written_) != 0 || (ended_ && written_ == total_); });
        continue;
      }
      std::string text = std::move(next->second);
      done_.erase(next);
      ++written_;
      lock.unlock();
      space_.notify_one();
      WriteResult(text);
      lock.lock();
    }
  }

  AnswerFn answer_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable workReady_, answerReady_, space_;
  std::deque<Batch> work_;
  std::map<size_t, std::string> done_;  // batch number -> its answers
  size_t written_ = 0;                  // batches written
  size_t total_ = 0;
  bool ended_ = false;
};

// --context NAME=VALUE flags as a context.
lumen::nlu::Context ContextOf(const std::vector<std::string>& pairs) {
  lumen::nlu::Context context;
  for (const std::string& pair : pairs) {
    const size_t eq = pair.find('=');
    if (eq == std::string::npos || eq == 0) {
      throw ToolError("--context: expected NAME=VALUE, got \"" + pair + "\"");
    }
    context[pair.substr(0, eq)] = pair.substr(eq + 1);
  }
  return context;
}

// One line of --input jsonl: {"query": "...", "context": {"area": "Kitchen"}}
// ("context" optional), its context entries over those already in context.
// Nothing, with why set, when the line is not such an object.
std::optional<std::string> ReadJsonLine(const std::string& line, lumen::nlu::Context& context,
                                        std::string& why) {
  rapidjson::Document doc;
  doc.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(line.data(),
                                                                                    line.size());
  if (doc.HasParseError() || !doc.IsObject()) {
    why = "not a JSON object";
    return std::nullopt;
  }
  const auto query = doc.FindMember("query");
  if (query == doc.MemberEnd() || !query->value.IsString()) {
    why = "\"query\" must be a string";
    return std::nullopt;
  }
  const auto given = doc.FindMember("context");
  if (given != doc.MemberEnd()) {
    if (!given->value.IsObject()) {
      why = "\"context\" must be an object of strings";
      return std::nullopt;
    }
    for (const auto& m : given->value.GetObject()) {
      if (!m.value.IsString()) {
        why = "\"context\" must be an object of strings";
        return std::nullopt;
      }
      context[std::string(m.name.GetString(), m.name.GetStringLength())] =
          std::string(m.value.GetString(), m.value.GetStringLength());
    }
  }
  return std::string(query->value.GetString(), query->value.GetStringLength());
}

}  // namespace

CLI::App* ParseCommand::Register(CLI::App& app) {
  CLI::App* sub =
      app.add_subcommand("parse", "Answer queries: one JSON object per query on standard output");
  sub->add_option("--config", config_,
                  "The JSON configuration file (the local file InitEngin gets)")
      ->required()
      ->check(CLI::ExistingFile)
      ->type_name("FILE");
  sub->add_option("--format", format_, "json (one object per line) or text (a readable table)")
      ->check(CLI::IsMember({"json", "text"}))
      ->capture_default_str();
  AddServiceFlags(*sub, noServices_, state_, gray_);
  AddStrictFlag(*sub, strict_);
  sub->add_option("-j,--jobs", jobs_,
                  "Answer standard input's lines on N threads; the output is the same, in "
                  "input order")
      ->check(CLI::Range(1u, 1024u))
      ->capture_default_str();
  sub->add_option("--context", context_,
                  "A context entry for the templates, NAME=VALUE (repeatable); the engine is then "
                  "asked through lumen_engine_parse_with_context")
      ->type_name("NAME=VALUE")
      ->allow_extra_args(false);
  sub->add_option("--lists", lists_,
                  "A JSON object of template lists that replace the configuration's lists of the "
                  "same name (the engine is then built from --config with them)")
      ->check(CLI::ExistingFile)
      ->type_name("FILE");
  sub->add_option("--input", input_,
                  "text (one query per line) or jsonl (one {\"query\": ..., \"context\": {...}} "
                  "per line)")
      ->check(CLI::IsMember({"text", "jsonl"}))
      ->capture_default_str();
  sub->add_option("--alternatives", alternatives_,
                  "Also give up to N answers in the ranker's order, each with its \"score\" "
                  "(lumen_engine_parse_alternatives): \"score\" follows \"slots\", and "
                  "\"alternatives\" (the first is the answer) follows the other members")
      ->check(CLI::Range(1u, 16u))
      ->type_name("N");
  sub->add_option("query", queries_,
                  "Queries to answer; without any, one query per line of standard input");
  sub->footer(
      "With services (the default) InitEngin prefers a configuration stored by an earlier\n"
      "'lumen-nlu update' over --config, and its update thread runs as in any host; a\n"
      "download still running when parse ends is cancelled (use 'update' to fetch one).\n"
      "A state database that cannot be used (damaged, locked for more than 2 s, a\n"
      "directory, ...) is reported in one line and parse answers from --config.\n"
      "A query the engine fails is answered with an \"error\" member naming the stage\n"
      "({\"code\": -2, \"stage\": \"parser\"}); parse then exits 1.");
  return sub;
}

int ParseCommand::Run(const GlobalOptions& global) {
  HostServices* services = AnsweringServices(noServices_, state_, gray_, config_);
  if (strict_) RequireStrict(services, config_);
  const std::optional<int64_t> stored = StoredCopyVersion(services);
  const EngineLibrary library = StartEngine(global, config_, services);
  InstalledEngine engine(library, global.quiet);
  NoteStoredCopy(stored, library, services, config_);
  if (!lists_.empty()) engine.UseLists(ReadFileText(config_), ReadFileText(lists_), global.quiet);
  const lumen::nlu::Context flagContext = ContextOf(context_);
  const bool withContext = !context_.empty() || input_ == "jsonl";

  const bool text = format_ == "text";
  std::atomic<bool> anyFailed{false};
  // The output of one query; with the text format every block after the
  // first is set off by an empty line.
  auto answer = [&](const std::string& line, bool first, size_t index) {
    std::string query = line;
    lumen::nlu::Context context = flagContext;
    if (input_ == "jsonl" && queries_.empty()) {
      std::string why;
      std::optional<std::string> read = ReadJsonLine(line, context, why);
      if (!read) {
        // The line gets an answer of its own, so that answers stay in step
        // with the input.
        anyFailed.store(true, std::memory_order_relaxed);
        JsonWriter writer;
        writer.BeginObject();
        writer.Key("error").String("input line " + std::to_string(index + 1) + ": " + why +
                                   " (expected {\"query\": \"...\", \"context\": {...}})");
        writer.EndObject();
        return writer.text() + "\n";
      }
      query = std::move(*read);
    }
    const EngineAnswer a =
        alternatives_ > 0
            ? engine.AskAlternatives(query, withContext ? &context : nullptr, alternatives_)
            : engine.Ask(query, withContext ? &context : nullptr);
    // Without error codes (a library with an engine of its own) a failure
    // is the empty answer.
    const bool failed = a.errorCode != 0 || a.result.intent.empty();
    if (failed) anyFailed.store(true, std::memory_order_relaxed);
    if (alternatives_ > 0 && a.errorCode == 0 && !a.result.intent.empty()) {
      const ScoredResult scored{a.result, a.canonical, a.response, a.score, a.edits};
      if (text) {
        return std::string(first ? "" : "\n") + ScoredResultText(scored, a.alternatives, query);
      }
      JsonWriter writer;
      WriteScoredResultJson(writer, scored, a.alternatives);
      return writer.text() + "\n";
    }
    if (text) {
      return std::string(first ? "" : "\n") +
             (a.errorCode != 0 ? FailedResultText(a.errorCode, query)
                               : ResultText(a.result, query, a.canonical, a.edits));
    }
    return (a.errorCode != 0 ? FailedResultJson(a.errorCode, query)
                             : ResultJson(a.result, a.canonical, a.response, a.edits)) +
           "\n";
  };

  if (!queries_.empty()) {
    bool first = true;
    size_t index = 0;
    for (const std::string& query : queries_) {
      WriteResult(answer(query, first, index++));
      first = false;
    }
  } else {
    if (::isatty(STDIN_FILENO) == 1) {
      Message("reading queries from standard input, one per line (end with Ctrl-D)");
    }
    if (jobs_ > 1) {
      OrderedPipeline pipeline(jobs_, [&](const std::string& query, size_t index) {
        return answer(query, index == 0, index);
      });
      LineReader input(STDIN_FILENO);
      pipeline.Run(input);
    } else {
      std::string line;
      bool first = true;
      size_t index = 0;
      while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        WriteResult(answer(line, first, index++));
        first = false;
        // Another program may be waiting for this answer before it sends
        // the next query.
        FlushResults();
      }
    }
  }
  FlushResults();
  if (services != nullptr) services->Shutdown(std::chrono::steady_clock::now() + kUpdateRunGrace);
  return anyFailed.load() ? kExitFailed : kExitSuccess;
}

}  // namespace lumen::cli
