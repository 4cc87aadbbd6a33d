// The C interface through the C++ wrapper, as a C++ host uses it: the
// engines from three configurations answering from several threads, with
// nothing on the standard streams, compared with what the four exports
// (libCorvelLumenNlu.so, loaded with dlopen) answer and print for the same
// configurations and queries. The wrapper's errors, builder and
// configuration check.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CorvelLumenNlu.h"
#include "lumen_nlu.hpp"

namespace {

using lumen::nlu::Engine;
using lumen::nlu::Error;
using lumen::nlu::Result;

const std::string kExamples = LUMEN_EXAMPLES_DIR;

// What a log callback received, in order: each piece with its stream.
struct Log {
  std::mutex mutex;
  std::string out;  // standard output's pieces, each followed by '\n'
  std::string err;  // standard error's

  static void Write(void* context, lumen_log_stream stream, const char* text, size_t length) {
    auto* log = static_cast<Log*>(context);
    const std::lock_guard<std::mutex> lock(log->mutex);
    std::string& to = stream == LUMEN_LOG_STDERR ? log->err : log->out;
    to.append(text, length).push_back('\n');
  }
  lumen::nlu::BuildOptions Options() { return {&Log::Write, this, 0}; }
};

// Everything written on fds 1 and 2 while in scope.
class CapturedStreams {
 public:
  CapturedStreams() {
    std::fflush(nullptr);
    for (int fd : {1, 2}) {
      char name[] = "/tmp/lumen-capi-cpp-XXXXXX";
      files_[fd - 1] = mkstemp(name);
      unlink(name);
      saved_[fd - 1] = dup(fd);
      dup2(files_[fd - 1], fd);
    }
  }
  ~CapturedStreams() { Stop(); }
  void Stop() {
    if (stopped_) return;
    stopped_ = true;
    std::fflush(nullptr);
    for (int fd : {1, 2}) {
      dup2(saved_[fd - 1], fd);
      close(saved_[fd - 1]);
      text_[fd - 1] = Read(files_[fd - 1]);
      close(files_[fd - 1]);
    }
  }
  const std::string& out() const { return text_[0]; }
  const std::string& err() const { return text_[1]; }

 private:
  static std::string Read(int fd) {
    std::string text;
    char buffer[4096];
    lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    return text;
  }
  int files_[2] = {-1, -1};
  int saved_[2] = {-1, -1};
  std::string text_[2];
  bool stopped_ = false;
};

struct Configuration {
  std::string path;
  std::vector<std::string> queries;
};

const std::vector<Configuration>& Configurations() {
  static const std::vector<Configuration> configurations = {
      {kExamples + "/music_en.json",
       {"play yesterday by the beatles", "put on something by queen", "play imagine", "hello there",
        "play \xff imagine", std::string("play imagine\0by queen", 21), ""}},
      {kExamples + "/weather_zh.json",
       {"北京明天天气怎么样", "上海今天会下雨吗", "杭州未来三天的气温", "北京天气"}},
      // The option fuzzy: words with a typing error, matched by the walk
      // whose working storage each thread keeps.
      {kExamples + "/../tests/cli/data/lights_fuzzy.json",
       {"turn on the kitchn lights", "turn off the bedrom lihgts", "what is on in the bedrooom",
        "turn on the kichn lights"}},
  };
  return configurations;
}

// InitEngin and Process of the four-export library, as a host finds them
// (null when the library or the export is missing).
struct Exports {
  void (*init)(const std::string&) = nullptr;
  void (*process)(const std::string&, NluResult&) = nullptr;
};

Exports LoadExports() {
  Exports exports;
  void* library = dlopen(LUMEN_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return exports;
  exports.init = reinterpret_cast<void (*)(const std::string&)>(dlsym(library, "InitEngin"));
  exports.process =
      reinterpret_cast<void (*)(const std::string&, NluResult&)>(dlsym(library, "Process"));
  return exports;
}

void ExpectSame(const Result& got, const NluResult& expected, const std::string& query) {
  EXPECT_EQ(got.intent, expected.intent) << query;
  EXPECT_EQ(got.version, expected.version) << query;
  EXPECT_EQ(got.query, expected.query) << query;
  ASSERT_EQ(got.slots.size(), expected.slots.size()) << query;
  for (size_t i = 0; i < got.slots.size(); ++i) {
    EXPECT_EQ(got.slots[i].key, expected.slots[i].key) << query;
    EXPECT_EQ(got.slots[i].value, expected.slots[i].value) << query;
    EXPECT_EQ(got.slots[i].start, expected.slots[i].start) << query;
    EXPECT_EQ(got.slots[i].length, expected.slots[i].length) << query;
  }
}

TEST(CApiCpp, TwoEnginesFromThreadsAnswerAsTheExportsWithNothingOnTheStreams) {
  const auto& configurations = Configurations();
  std::vector<Engine> engines;
  std::vector<Log> logs(configurations.size());
  // answers[c][q]: engine c's serial answer to its query q.
  std::vector<std::vector<Result>> answers(configurations.size());
  CapturedStreams streams;
  for (size_t c = 0; c < configurations.size(); ++c) {
    engines.push_back(Engine::FromFile(configurations[c].path, logs[c].Options()));
  }
  for (size_t c = 0; c < configurations.size(); ++c) {
    const std::lock_guard<std::mutex> lock(logs[c].mutex);
    logs[c].out.clear();  // the build's lines; the answers' lines follow
    logs[c].err.clear();
  }
  for (size_t c = 0; c < configurations.size(); ++c) {
    for (const std::string& query : configurations[c].queries) {
      answers[c].push_back(engines[c].Parse(query));
    }
  }
  std::vector<std::string> serialOut;
  std::vector<std::string> serialErr;
  for (Log& log : logs) {
    serialOut.push_back(log.out);
    serialErr.push_back(log.err);
  }
  // Eight threads, each with its own copies of both engines.
  std::vector<std::thread> threads;
  std::mutex mismatchMutex;
  std::vector<std::string> mismatches;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, copies = engines] {
      for (int round = 0; round < 30; ++round) {
        for (size_t c = 0; c < configurations.size(); ++c) {
          for (size_t q = 0; q < configurations[c].queries.size(); ++q) {
            const Result r = copies[c].Parse(configurations[c].queries[q]);
            if (r.intent != answers[c][q].intent || r.slots.size() != answers[c][q].slots.size() ||
                r.errorCode != answers[c][q].errorCode) {
              const std::lock_guard<std::mutex> lock(mismatchMutex);
              mismatches.push_back(configurations[c].queries[q]);
            }
          }
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  streams.Stop();
  EXPECT_EQ(streams.out(), "");
  EXPECT_EQ(streams.err(), "");
  EXPECT_TRUE(mismatches.empty()) << mismatches.front();

  // The exports, one configuration installed after the other.
  const Exports exports = LoadExports();
  ASSERT_NE(exports.init, nullptr) << dlerror();
  ASSERT_NE(exports.process, nullptr) << dlerror();
  const auto init = exports.init;
  const auto process = exports.process;
  for (size_t c = 0; c < configurations.size(); ++c) {
    {
      const CapturedStreams quiet;  // the build's lines, not compared here
      init(configurations[c].path);
    }
    CapturedStreams printed;
    std::vector<NluResult> expected;
    for (const std::string& query : configurations[c].queries) {
      expected.emplace_back();
      process(query, expected.back());
    }
    printed.Stop();
    for (size_t q = 0; q < expected.size(); ++q) {
      ExpectSame(answers[c][q], expected[q], configurations[c].queries[q]);
    }
    // The same lines on the same streams. Standard output may also hold the
    // update thread's messages, each printed whole without a line end
    // between two answer lines: without them it is the callback's text.
    std::string out = printed.out();
    for (const std::string piece :
         {"config update.",
          "GetServiceFromServiceManager service_manager=0, name=class cp::GrayServiceInterface, "
          "<T>name=class cp::GrayServiceInterface",
          "GetServiceFromServiceManager. service is null.", "gray is null."}) {
      for (size_t at = out.find(piece); at != std::string::npos; at = out.find(piece)) {
        out.erase(at, piece.size());
      }
    }
    EXPECT_EQ(out, serialOut[c]) << "exports:\n" << printed.out();
    EXPECT_EQ(printed.err(), serialErr[c]);
  }
  EXPECT_EQ(answers[0][4].errorCode, -1);  // not UTF-8
  EXPECT_EQ(answers[0][0].intent, "play_song");
  EXPECT_NE(serialOut[0].find("result :play_song\nslotkey:action, slotvalue:play\n"),
            std::string::npos);
}

TEST(CApiCpp, ErrorsCarryTheStatus) {
  const auto statusOf = [](auto&& build) {
    try {
      build();
    } catch (const Error& e) {
      EXPECT_STRNE(e.what(), "");
      return e.status();
    }
    return LUMEN_OK;
  };
  EXPECT_EQ(statusOf([] { Engine::FromJson(""); }), LUMEN_BAD_CONFIG);
  EXPECT_EQ(statusOf([] { Engine::FromJson("[]"); }), LUMEN_BAD_CONFIG);
  EXPECT_EQ(statusOf([] { Engine::FromFile(kExamples + "/missing.json"); }), LUMEN_IO);
  EXPECT_EQ(statusOf([] { lumen::nlu::ConfigBuilder().AddWord("a", "\xff"); }), LUMEN_INVALID_UTF8);
  EXPECT_EQ(statusOf([] { Engine().Parse("x"); }), LUMEN_BAD_ARGUMENT);

  // A refused configuration says why and where, as check does.
  const auto messageOf = [](const std::string& json) -> std::string {
    try {
      Engine::FromJson(json);
    } catch (const Error& e) {
      return e.what();
    }
    return "";
  };
  const std::pair<std::string, std::string> refused[] = {
      {"", "not usable at line 1, column 1: "},
      {"{\n  \"version\": 3,\n  \"intentMap\": }", "at line 3, column 16: Invalid value"},
      {"[{}]", "at line 1, column 1: the root is an array, not an object"},
      // The reader stops at a zero byte, and so does the reason.
      {std::string("{\"version\": 1", 13) + std::string(1, '\0') + "}", "at line 1, column 14"},
  };
  for (const auto& [json, expected] : refused) {
    EXPECT_NE(messageOf(json).find(expected), std::string::npos) << messageOf(json);
  }

  const Engine empty = Engine::FromJson("{}");
  EXPECT_EQ(empty.Parse("anything").intent, "unknown");
  EXPECT_EQ(empty.Version(), 0);
}

// A host that installs its configuration through the exports (the stored
// copy, the update) gets the same engine as an object: one engine per
// process, whichever library it came through.
TEST(CApiCpp, TheExportsEngineIsHandedOut) {
  const Exports exports = LoadExports();
  ASSERT_NE(exports.init, nullptr) << dlerror();
  ASSERT_NE(exports.process, nullptr) << dlerror();
  const auto init = exports.init;
  const auto process = exports.process;
  const Configuration& music = Configurations()[0];
  {
    const CapturedStreams quiet;
    init(music.path);
  }
  const Engine first = Engine::Installed();
  {
    const CapturedStreams quiet;
    init(Configurations()[1].path);
  }
  const Engine second = Engine::Installed();
  EXPECT_NE(second.Parse("北京明天天气怎么样").intent, "unknown");
  // The first engine still answers as it did, after the install that
  // replaced it.
  std::vector<Result> answers;
  for (const std::string& query : music.queries) answers.push_back(first.Parse(query));
  {
    const CapturedStreams quiet;
    init(music.path);
  }
  for (size_t q = 0; q < answers.size(); ++q) {
    NluResult expected;
    {
      const CapturedStreams quiet;
      process(music.queries[q], expected);
    }
    ExpectSame(answers[q], expected, music.queries[q]);
  }
  EXPECT_EQ(answers[4].errorCode, -1);  // not UTF-8
}

TEST(CApiCpp, BuilderAndExplain) {
  Log log;
  lumen::nlu::ConfigBuilder builder;
  builder.AddWord("artist", "queen")
      .AddWord("artist", "abba")
      .AddIntent("play_artist", "Play an artist")
      .AddSlot("play_artist", "artist", "artist")
      .AddRule("play_artist", "play <artist>");
  const Engine engine = builder.Build(log.Options());
  const Result r = engine.Parse("play abba");
  EXPECT_EQ(r.intent, "play_artist");
  ASSERT_EQ(r.slots.size(), 1u);
  EXPECT_EQ(r.slots[0].value, "abba");
  EXPECT_EQ(r.slots[0].start, 5);
  EXPECT_EQ(r.slots[0].canonical, std::nullopt);  // a builder has no values
  EXPECT_NE(log.out.find("sizeof wchar_t:4\n"), std::string::npos) << log.out;

  const std::string json = engine.Explain("play abba");
  EXPECT_EQ(json.rfind("{\"query\":\"play abba\",\"version\":0,\"error_code\":0,", 0), 0u) << json;
  EXPECT_NE(json.find("\"winner\":0"), std::string::npos) << json;
  EXPECT_NE(json.find("\"rule\":\"play <artist>\""), std::string::npos) << json;
  // A limit of zero is the default bound.
  EXPECT_EQ(engine.Explain("play abba", lumen_explain_options{0, 0}), json);
  EXPECT_NE(engine.Explain("play abba", lumen_explain_options{1, 0}).find("\"slots_fit\":true"),
            std::string::npos);
}

// Synonyms and kinds, English and Chinese: each slot's canonical value, or
// none where its text is no word of "values" and does not read as its kind.
TEST(CApiCpp, SlotsCarryTheirCanonicalValues) {
  const std::string vocabulary = R"json({"vocabMap": {
      "area": ["sitting room", "kitchen", "客厅"], "amount": ["twenty five", "a few"],
      "share": ["百分之五十"], "timer": ["一个半小时", "一会儿"]},
    "intentMap": {"set": {"slots": [{"tag": "area"}, {"tag": "amount"}, {"tag": "share"},
                                    {"tag": "timer"}],
                          "regexRules": ["(<area>|<amount>|<share>|<timer>)"]}}})json";
  const std::string members = R"json(, "values": {"area": {"sitting room": "living room",
                                                            "客厅": "living room"}},
    "valueKinds": {"amount": "number", "share": "percent", "timer": "duration"}})json";
  const Engine engine = Engine::FromJson(vocabulary.substr(0, vocabulary.size() - 1) + members);
  const Engine plain = Engine::FromJson(vocabulary);
  const struct {
    const char* query;
    const char* key;
    std::optional<std::string> canonical;
  } cases[] = {
      {"sitting room", "area", "living room"}, {"客厅", "area", "living room"},
      {"kitchen", "area", std::nullopt},       {"twenty five", "amount", "25"},
      {"a few", "amount", std::nullopt},       {"百分之五十", "share", "50"},
      {"一个半小时", "timer", "PT1H30M"},      {"一会儿", "timer", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const Result r = engine.Parse(c.query);
    ASSERT_EQ(r.slots.size(), 1u);
    EXPECT_EQ(r.slots[0].key, c.key);
    EXPECT_EQ(r.slots[0].value, c.query);
    EXPECT_EQ(r.slots[0].canonical, c.canonical);
    const Result without = plain.Parse(c.query);
    ASSERT_EQ(without.slots.size(), 1u);
    EXPECT_EQ(without.slots[0].canonical, std::nullopt);
  }
}

// The date kinds through the C interface, with the host's clock: the texts
// whose values do not depend on it, and periods that resolve to nothing.
TEST(CApiCpp, DateAndTimeSlotsCarryIsoValues) {
  const Engine engine = Engine::FromJson(R"json({"vocabMap": {
      "day": ["2027-03-03", "3 march 2027", "2027年3月3日", "next week", "三月"],
      "at": ["7 pm", "下午三点半", "quarter to eight", "二十分钟"],
      "when": ["2027-01-05T19:00:00+08:00", "tonight", "明天"]},
    "intentMap": {"remind": {"slots": [{"tag": "day"}, {"tag": "at"}, {"tag": "when"}],
                             "regexRules": ["(<day>|<at>|<when>)"]}},
    "valueKinds": {"day": "date", "at": "time", "when": "datetime"}})json");
  const struct {
    const char* query;
    std::optional<std::string> canonical;
  } cases[] = {
      {"2027-03-03", "2027-03-03"},   {"3 march 2027", "2027-03-03"},
      {"2027年3月3日", "2027-03-03"}, {"next week", std::nullopt},
      {"三月", std::nullopt},         {"7 pm", "19:00:00"},
      {"下午三点半", "15:30:00"},     {"quarter to eight", "19:45:00"},
      {"二十分钟", std::nullopt},     {"2027-01-05T19:00:00+08:00", "2027-01-05T19:00:00+08:00"},
      {"tonight", std::nullopt},      {"明天", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const Result r = engine.Parse(c.query);
    ASSERT_EQ(r.slots.size(), 1u);
    EXPECT_EQ(r.slots[0].canonical, c.canonical);
  }
}

// Builtins of the date kinds tag the stretches of the query their readers
// read, each with its reading.
TEST(CApiCpp, DateAndTimeBuiltinsTagWhatTheyRead) {
  const Engine engine = Engine::FromJson(R"json({"builtins": {"at": "time"},
    "intentMap": {"wake": {"slots": [{"tag": "at"}], "regexRules": ["wake me <at>"]}}})json");
  const struct {
    const char* query;
    const char* value;
    const char* canonical;
  } cases[] = {
      {"wake me at 7 pm", "at 7 pm", "19:00:00"},  // the most coverage
      {"wake me half past six in the morning", "half past six in the morning", "06:30:00"},
      {"wake me 早上七点半", "早上七点半", "07:30:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const Result r = engine.Parse(c.query);
    EXPECT_EQ(r.intent, "wake");
    ASSERT_EQ(r.slots.size(), 1u);
    EXPECT_EQ(r.slots[0].value, c.value);
    EXPECT_EQ(r.slots[0].canonical, std::optional<std::string>(c.canonical));
  }
}

TEST(CApiCpp, CheckConfigGivesTheFindingsAsValues) {
  using lumen::nlu::CheckConfig;
  using lumen::nlu::Finding;
  const auto spell = [](const std::vector<Finding>& findings) {
    std::string out;
    for (const Finding& f : findings) {
      out += (f.severity == LUMEN_FINDING_ERROR ? "error " : "warning ") + f.kind + " " +
             std::to_string(f.offset) + " " + std::to_string(f.line) + ":" +
             std::to_string(f.column) + " " + f.message + "\n";
    }
    return out;
  };
  // Ordered by offset, the positions as lumen-nlu check prints them; a
  // zero byte inside the view is part of the text.
  const std::string text =
      "{\"vocabMap\": {\"a\": [\"\"]},\n"
      " \"intentMap\": {\"i\": {\"slots\": [{\"tag\": \"a\"}], \"regexRules\": [\"<b>\"]}}}";
  EXPECT_EQ(spell(CheckConfig(text + std::string("\0", 1))),
            "warning word 20 1:21 vocabulary \"a\" holds an empty word: it never tags\n"
            "error rule 87 2:62 intent \"i\", rule \"<b>\": placeholder <b> is no slot tag of "
            "the intent, so no tagged query holds it\n"
            "warning text 96 2:71 a zero byte: the reader stops here and never sees the rest\n");
  EXPECT_EQ(spell(CheckConfig("[]")),
            "error json 0 1:1 the root is an array, not an object: the engine rejects the "
            "configuration\n");
}

}  // namespace
