// The key/value storage on SQLite: exact bytes, bound parameters, one file
// that survives reopening, refusing what is not such a database, links, a
// read-only file, and a lock that another connection keeps.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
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

// Enough for a lock that goes away; small, since most tests want failures.
LockWait ShortWait() { return LockWait(std::chrono::milliseconds(50)); }

// A second connection to path, as another process would hold one.
class OtherConnection {
 public:
  explicit OtherConnection(const std::string& path) {
    EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
  }
  ~OtherConnection() { sqlite3_close(db_); }
  OtherConnection(const OtherConnection&) = delete;
  OtherConnection& operator=(const OtherConnection&) = delete;
  void Exec(const char* sql) {
    EXPECT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  }

 private:
  sqlite3* db_ = nullptr;
};

std::string OpenFailure(const std::string& path) {
  try {
    SqliteKvStorage::Open(path, ShortWait());
  } catch (const ToolError& e) {
    return e.what();
  }
  return "(opened)";
}

TEST_F(StorageTest, ValuesComeBackByteForByteAfterReopening) {
  const std::string path = Path("deep/er/state.db");
  const std::string binary("a\0b\xff\n\"'", 7);
  // Keys that would change a statement built from text: bound, they are
  // just keys.
  const std::string hostile = "k'); DROP TABLE kv; --";
  {
    auto storage = SqliteKvStorage::Open(path, ShortWait());
    EXPECT_EQ(storage->get("missing"), "");
    EXPECT_FALSE(storage->Read("missing").has_value());
    EXPECT_TRUE(storage->set("k", binary));
    EXPECT_TRUE(storage->set(hostile, "v1"));
    EXPECT_TRUE(storage->set(hostile, "v2"));  // replaces
  }
  auto storage = SqliteKvStorage::Open(path, ShortWait());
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

TEST_F(StorageTest, WhatIsNoUsableDatabaseIsRefusedWithTheReason) {
  std::filesystem::create_directories(dir_);
  const std::string text = Path("text.db");
  std::ofstream(text) << "this is not a database, just some text that is long "
                         "enough to fill a header of one hundred bytes or so......";
  ASSERT_EQ(::symlink(Path("nowhere/target.db").c_str(), Path("dangling.db").c_str()), 0);
  ASSERT_EQ(::mkfifo(Path("fifo.db").c_str(), 0600), 0);
  {
    OtherConnection other(Path("shape.db"));
    other.Exec("CREATE TABLE kv (key TEXT PRIMARY KEY)");
  }
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {text, "file is not a database"},
      {dir_.string(), "it is a directory"},
      {Path("dangling.db"), "symbolic link to a file that does not exist"},
      {Path("fifo.db"), "it is not a regular file"},
      {Path("shape.db"), "value"},  // a table of another shape: no such column
      {Path("text.db/below.db"), "Not a directory"},
  };
  for (const auto& c : cases) {
    EXPECT_NE(OpenFailure(c.path).find(c.reason), std::string::npos)
        << c.path << ": " << OpenFailure(c.path);
  }
  // Refusing the link created nothing through it, not even the directory
  // it points into.
  EXPECT_FALSE(std::filesystem::exists(Path("nowhere")));
}

TEST_F(StorageTest, ALinkToAnExistingDatabaseIsUsed) {
  const std::string real = Path("real/state.db");
  SqliteKvStorage::Open(real, ShortWait())->set("k", "v");
  ASSERT_EQ(::symlink(real.c_str(), Path("link.db").c_str()), 0);
  EXPECT_EQ(SqliteKvStorage::Open(Path("link.db"), ShortWait())->get("k"), "v");
}

TEST_F(StorageTest, AReadOnlyFileStillReads) {
  const std::string path = Path("state.db");
  SqliteKvStorage::Open(path, ShortWait())->set("k", "v");
  ASSERT_EQ(::chmod(path.c_str(), 0400), 0);
  if (::access(path.c_str(), W_OK) == 0) {
    GTEST_SKIP() << "this user may write a file of mode 0400 (root): nothing is read-only";
  }
  auto storage = SqliteKvStorage::Open(path, ShortWait());
  EXPECT_TRUE(storage->readOnly());
  EXPECT_EQ(storage->get("k"), "v");
  EXPECT_FALSE(storage->set("k", "w"));
  EXPECT_EQ(storage->get("k"), "v");
  // Read-only and empty: nothing to read, no table to make.
  const std::string empty = Path("empty.db");
  std::ofstream{empty};
  ASSERT_EQ(::chmod(empty.c_str(), 0400), 0);
  EXPECT_NE(OpenFailure(empty).find("read-only and holds no stored values"), std::string::npos);
}

TEST_F(StorageTest, AKeptLockFailsTheCallsInsteadOfHoldingThem) {
  const std::string path = Path("state.db");
  SqliteKvStorage::Open(path, ShortWait())->set("k", "v");
  // A write transaction lets readers read...
  {
    OtherConnection writer(path);
    writer.Exec("BEGIN IMMEDIATE");
    auto storage = SqliteKvStorage::Open(path, ShortWait());
    EXPECT_EQ(storage->get("k"), "v");
    EXPECT_FALSE(storage->set("k", "w"));
    writer.Exec("ROLLBACK");
  }
  // ...an exclusive lock lets nobody in: not the open, and not the calls
  // of a storage opened before it was taken.
  auto storage = SqliteKvStorage::Open(path, ShortWait());
  OtherConnection holder(path);
  holder.Exec("BEGIN EXCLUSIVE");
  EXPECT_NE(OpenFailure(path).find("database is locked"), std::string::npos) << OpenFailure(path);
  EXPECT_EQ(storage->get("k"), "");
  EXPECT_FALSE(storage->set("k", "w"));
  EXPECT_THROW(storage->Read("k"), ToolError);
  holder.Exec("COMMIT");
  EXPECT_EQ(storage->get("k"), "v");
}

TEST(LockWaitTest, SpendsItsBudgetOnceAndNeverWaitsPastTheDeadline) {
  using std::chrono::milliseconds;
  LockWait wait(milliseconds(20));
  int rounds = 0;
  while (wait.Wait()) ++rounds;
  EXPECT_GT(rounds, 0);
  EXPECT_GE(wait.waited(), milliseconds(20));
  // Spent: later calls give up at once.
  EXPECT_FALSE(wait.Wait());

  LockWait late(std::chrono::hours(1), LockWait::Clock::now() - milliseconds(1));
  EXPECT_FALSE(late.Wait());
  EXPECT_EQ(late.waited(), LockWait::Clock::duration(0));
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
