// The key/value storage on SQLite: exact bytes, bound parameters, one file
// that survives reopening, and refusing what is not such a database.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "cli/ToolError.h"
#include "host/GrayFile.h"
#include "host/SqliteKvStorage.h"

namespace lumen::cli {
namespace {

class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("lumen-kv-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
};

TEST_F(StorageTest, ValuesComeBackByteForByteAfterReopening) {
  const std::string path = Path("deep/er/state.db");
  const std::string binary("a\0b\xff\n\"'", 7);
  // Keys that would change a statement built from text: bound, they are
  // just keys.
  const std::string hostile = "k'); DROP TABLE kv; --";
  {
    auto storage = SqliteKvStorage::Open(path);
    EXPECT_EQ(storage->get("missing"), "");
    EXPECT_FALSE(storage->Read("missing").has_value());
    EXPECT_TRUE(storage->set("k", binary));
    EXPECT_TRUE(storage->set(hostile, "v1"));
    EXPECT_TRUE(storage->set(hostile, "v2"));  // replaces
  }
  auto storage = SqliteKvStorage::Open(path);
  EXPECT_EQ(storage->get("k"), binary);
  EXPECT_EQ(storage->get(hostile), "v2");
  EXPECT_EQ(storage->get("k'"), "");
  // Private from the first moment: the file and the directories made for it.
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(Path("deep").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(StorageTest, AFileThatIsNoDatabaseIsRefused) {
  std::filesystem::create_directories(dir_);
  std::ofstream(Path("text.db")) << "this is not a database, just some text that is long "
                                    "enough to fill a header of one hundred bytes or so......";
  EXPECT_THROW(SqliteKvStorage::Open(Path("text.db")), ToolError);
  EXPECT_THROW(SqliteKvStorage::Open(dir_.string()), ToolError);
}

TEST(GrayFileTest, StringsAsTheyAreOtherValuesAsCompactJson) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("lumen-gray-" + std::to_string(::getpid()) + ".json");
  std::ofstream(path) << R"({"corvel": {"lumen_nlu_config": {"version": 4, "url": "http://h/c"},
                             "text": "plain", "n": 3}})";
  const auto gray = GrayFile::Load(path.string());
  std::filesystem::remove(path);
  EXPECT_EQ(gray->getConfig("corvel", "lumen_nlu_config", ""),
            R"({"version":4,"url":"http://h/c"})");
  EXPECT_EQ(gray->getConfig("corvel", "text", ""), "plain");
  EXPECT_EQ(gray->getConfig("corvel", "n", ""), "3");
  EXPECT_EQ(gray->getConfig("corvel", "absent", "default"), "default");
  EXPECT_EQ(gray->getConfig("other", "text", ""), "");
}

}  // namespace
}  // namespace lumen::cli
