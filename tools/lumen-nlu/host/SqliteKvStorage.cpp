#include "host/SqliteKvStorage.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/ToolError.h"
#include "host/StatePath.h"
#include "output/StandardStreams.h"

namespace lumen::cli {

namespace {

// Another lumen-nlu may be writing the same file: wait for it rather than
// fail at once.
constexpr int kBusyTimeoutMs = 5000;

constexpr char kSchema[] =
    "PRAGMA synchronous=FULL;"
    "CREATE TABLE IF NOT EXISTS kv ("
    "  key TEXT PRIMARY KEY NOT NULL,"
    "  value BLOB NOT NULL"
    ");";
constexpr char kSelect[] = "SELECT value FROM kv WHERE key = ?1";
constexpr char kUpsert[] =
    "INSERT INTO kv (key, value) VALUES (?1, ?2) "
    "ON CONFLICT (key) DO UPDATE SET value = excluded.value";

// Puts a statement back in its initial state however the step ended.
class StatementReset {
 public:
  explicit StatementReset(sqlite3_stmt* statement) : statement_(statement) {}
  ~StatementReset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  StatementReset(const StatementReset&) = delete;
  StatementReset& operator=(const StatementReset&) = delete;

 private:
  sqlite3_stmt* statement_;
};

bool Exec(sqlite3* db, const char* sql, std::string* error) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  *error = message != nullptr ? message : sqlite3_errmsg(db);
  sqlite3_free(message);
  return false;
}

void Report(const std::string& path, const std::string& what, const std::string& error) {
  Message("state database " + path + ": " + what + ": " + error);
}

}  // namespace

std::shared_ptr<SqliteKvStorage> SqliteKvStorage::Open(const std::string& path) {
  auto fail = [&path](const std::string& reason) -> ToolError {
    return ToolError("cannot open the state database " + path + ": " + reason);
  };
  CreateParentDirectories(path);
  // Created here rather than by SQLite so that it is private from the
  // first moment; SQLite gives its journal the same mode.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw fail(std::strerror(errno));
  ::close(fd);

  std::shared_ptr<SqliteKvStorage> storage(new SqliteKvStorage(path));
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;
  if (sqlite3_open_v2(path.c_str(), &storage->db_, flags, nullptr) != SQLITE_OK) {
    throw fail(storage->db_ != nullptr ? sqlite3_errmsg(storage->db_) : "out of memory");
  }
  sqlite3_extended_result_codes(storage->db_, 1);
  sqlite3_busy_timeout(storage->db_, kBusyTimeoutMs);
  std::string error;
  if (!Exec(storage->db_, kSchema, &error)) throw fail(error);
  if (sqlite3_prepare_v2(storage->db_, kSelect, -1, &storage->select_, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(storage->db_, kUpsert, -1, &storage->upsert_, nullptr) != SQLITE_OK) {
    throw fail(sqlite3_errmsg(storage->db_));
  }
  return storage;
}

SqliteKvStorage::~SqliteKvStorage() {
  sqlite3_finalize(select_);
  sqlite3_finalize(upsert_);
  sqlite3_close(db_);
}

std::optional<std::string> SqliteKvStorage::ReadLocked(const std::string& key,
                                                       std::string* error) {
  const StatementReset reset(select_);
  sqlite3_bind_text(select_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  const int step = sqlite3_step(select_);
  if (step == SQLITE_DONE) return std::nullopt;
  if (step != SQLITE_ROW) {
    *error = sqlite3_errmsg(db_);
    return std::nullopt;
  }
  const void* bytes = sqlite3_column_blob(select_, 0);
  const int size = sqlite3_column_bytes(select_, 0);
  if (bytes == nullptr || size <= 0) return std::string();
  return std::string(static_cast<const char*>(bytes), static_cast<size_t>(size));
}

bool SqliteKvStorage::WriteLocked(const std::string& key, const std::string& value,
                                  std::string* error) {
  // IMMEDIATE takes the write lock up front, so a second writer waits in
  // the busy handler instead of failing halfway through.
  if (!Exec(db_, "BEGIN IMMEDIATE", error)) return false;
  bool written;
  {
    const StatementReset reset(upsert_);
    sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob64(upsert_, 2, value.data(), value.size(), SQLITE_TRANSIENT);
    written = sqlite3_step(upsert_) == SQLITE_DONE;
    if (!written) *error = sqlite3_errmsg(db_);
  }
  if (written && Exec(db_, "COMMIT", error)) return true;
  std::string ignored;
  (void)Exec(db_, "ROLLBACK", &ignored);
  return false;
}

std::string SqliteKvStorage::get(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string error;
  std::optional<std::string> value = ReadLocked(key, &error);
  if (!error.empty()) Report(path_, "read failed", error);
  return value.value_or(std::string());
}

bool SqliteKvStorage::set(const std::string& key, const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string error;
  if (WriteLocked(key, value, &error)) return true;
  Report(path_, "write failed", error);
  return false;
}

std::optional<std::string> SqliteKvStorage::Read(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string error;
  std::optional<std::string> value = ReadLocked(key, &error);
  if (!error.empty()) throw ToolError("cannot read the state database " + path_ + ": " + error);
  return value;
}

}  // namespace lumen::cli
