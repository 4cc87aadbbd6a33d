// The bundled examples answered through the exports, as a host sees them.
#include <gtest/gtest.h>

#include <string>

#include "CorvelLumenNlu.h"
#include "engine/GlobalEngine.h"
#include "support/CaptureOutput.h"

namespace lumen {
namespace {

using lumen::testing::CaptureOutput;

// One query with the whole answer wanted for it. An empty slots string means that no slot may be
// reported.
struct Expected {
  std::string query;
  std::string intent;
  std::string slots;  // "key=value@start+length;..."
};

// Writes the slots in the order the engine reports them, each closed by a semicolon, so one string
// comparison covers keys, values, positions, order and count.
std::string Spell(const NluResult& r) {
  std::string s;
  for (const NluSlot& slot : r.slots) {
    s += slot.key + "=" + slot.value + "@" + std::to_string(slot.start) + "+" +
         std::to_string(slot.length) + ";";
  }
  return s;
}

// Loads a bundled configuration through InitEngin, then asks each case against that one engine.
// The version is compared for unknown queries too, since an engine that finds no intent still
// reports its own version.
void Check(const std::string& config, int64_t version, const std::vector<Expected>& cases) {
  CaptureOutput([&] { InitEngin(std::string(LUMEN_EXAMPLES_DIR) + "/" + config); });
  ASSERT_NE(CurrentEngine(), nullptr);
  for (const Expected& e : cases) {
    NluResult r;
    auto out = CaptureOutput([&] { Process(e.query, r); });
    EXPECT_EQ(r.intent, e.intent) << e.query;
    EXPECT_EQ(Spell(r), e.slots) << e.query;
    EXPECT_EQ(r.version, version) << e.query;
    EXPECT_EQ(r.query, e.query);
    // The update thread InitEngin started may print beside the answer.
    EXPECT_NE(out.out.find("result :" + e.intent + "\n"), std::string::npos) << out.out;
  }
  // The engine is shared by the whole process, so it is taken out again for whatever test runs
  // next.
  InstallEngine(nullptr);
}

TEST(EndToEnd, EnglishMusicExample) {
  Check("music_en.json", 3,
        {
            {"play yesterday by the beatles", "play_song",
             "action=play@0+4;song=yesterday@5+9;artist=the beatles@18+11;"},
            {"yesterday", "play_song", "song=yesterday@0+9;"},
            {"put on something by queen", "play_artist", "action=put on@0+6;artist=queen@20+5;"},
            {"set the volume to 30%", "set_volume", "volume=30%@18+3;"},
            {"what time is it", "unknown", ""},
        });
}

TEST(EndToEnd, ChineseWeatherExample) {
  // Positions count characters, not UTF-8 bytes: in the second query 气温 follows five characters
  // and starts at 5, where a byte count would give 15.
  Check(
      "weather_zh.json", 12,
      {
          {"北京天气", "weather_query", "city=北京@0+2;weather=天气@2+2;"},
          {"明天上海的气温怎么样", "weather_query",
           "date=明天@0+2;city=上海@2+2;weather=气温@5+2;"},
          {"深圳未来三天的天气", "weather_query", "city=深圳@0+2;days=三天@4+2;weather=天气@7+2;"},
          {"你好", "unknown", ""},
      });
}

}  // namespace
}  // namespace lumen
