#include "host/SqliteKvStorage.h"

#include <sqlite3.h>

#include "cli/ToolError.h"
#include "output/StandardStreams.h"

namespace lumen::cli {

namespace {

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

// SQLite's text for the last failure, with who holds a lock it gave up on.
std::string Describe(sqlite3* db, const char* message) {
  std::string text = message != nullptr ? message : sqlite3_errmsg(db);
  if ((sqlite3_errcode(db) & 0xff) == SQLITE_BUSY) text += " (by another process)";
  return text;
}

bool Exec(sqlite3* db, const char* sql, std::string* error) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  *error = Describe(db, message);
  sqlite3_free(message);
  return false;
}

void Report(const std::string& path, const std::string& what, const std::string& error) {
  Message("state database " + path + ": " + what + ": " + error);
}

constexpr char kDownloadsTable[] =
    "CREATE TABLE IF NOT EXISTS lumen_nlu_downloads ("
    "  id INTEGER PRIMARY KEY CHECK (id = 1),"
    "  stored_at TEXT NOT NULL,"
    "  url TEXT NOT NULL,"
    "  version INTEGER NOT NULL,"
    "  size INTEGER NOT NULL"
    ")";

}  // namespace

int SqliteKvStorage::OnBusy(void* storage, int) {
  return static_cast<SqliteKvStorage*>(storage)->lockWait_.Wait() ? 1 : 0;
}

std::shared_ptr<SqliteKvStorage> SqliteKvStorage::Open(const std::string& path, LockWait lockWait) {
  const StateFileAccess access = PrepareStateFile(path);
  std::shared_ptr<SqliteKvStorage> storage(new SqliteKvStorage(path, access, lockWait));
  // Never SQLITE_OPEN_CREATE: PrepareStateFile made the file, and SQLite
  // must not make one where it found none.
  const int flags =
      SQLITE_OPEN_FULLMUTEX |
      (access == StateFileAccess::kReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE);
  if (sqlite3_open_v2(path.c_str(), &storage->db_, flags, nullptr) != SQLITE_OK) {
    throw ToolError(storage->db_ != nullptr ? sqlite3_errmsg(storage->db_) : "out of memory");
  }
  sqlite3_extended_result_codes(storage->db_, 1);
  sqlite3_busy_handler(storage->db_, &SqliteKvStorage::OnBusy, storage.get());
  // Reads the schema, so that a file that is no database, or one that
  // stays locked, is found here rather than by the first get. On a
  // read-only file the statement is a no-op when the table exists and
  // fails when it does not.
  std::string error;
  if (!Exec(storage->db_, kSchema, &error)) {
    if ((sqlite3_errcode(storage->db_) & 0xff) == SQLITE_READONLY) {
      error = "it is read-only and holds no stored values";
    }
    throw ToolError(error);
  }
  if (sqlite3_prepare_v2(storage->db_, kSelect, -1, &storage->select_, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(storage->db_, kUpsert, -1, &storage->upsert_, nullptr) != SQLITE_OK) {
    throw ToolError(sqlite3_errmsg(storage->db_));
  }
  return storage;
}

SqliteKvStorage::~SqliteKvStorage() {
  sqlite3_finalize(select_);
  sqlite3_finalize(upsert_);
  sqlite3_close(db_);
}

std::optional<std::string> SqliteKvStorage::ReadLocked(const std::string& key, std::string* error) {
  const StatementReset reset(select_);
  sqlite3_bind_text(select_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  const int step = sqlite3_step(select_);
  if (step == SQLITE_DONE) return std::nullopt;
  if (step != SQLITE_ROW) {
    *error = Describe(db_, nullptr);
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
    if (!written) *error = Describe(db_, nullptr);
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
  if (!error.empty()) Report(path_, "read failed", error + "; going on as if nothing were stored");
  return value.value_or(std::string());
}

bool SqliteKvStorage::set(const std::string& key, const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string error;
  if (WriteLocked(key, value, &error)) return true;
  Report(path_, "write failed", error + "; nothing stored");
  return false;
}

void SqliteKvStorage::WriteOrThrow(const char* what, const char* sql,
                                   const std::vector<std::string>& texts,
                                   const std::vector<int64_t>& numbers) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string error;
  if (!Exec(db_, "BEGIN IMMEDIATE", &error)) {
    throw ToolError("cannot " + std::string(what) + " in the state database " + path_ + ": " +
                    error);
  }
  sqlite3_stmt* statement = nullptr;
  bool done = sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) == SQLITE_OK;
  if (done) {
    int at = 1;
    for (const std::string& text : texts) {
      sqlite3_bind_text(statement, at++, text.data(), static_cast<int>(text.size()),
                        SQLITE_TRANSIENT);
    }
    for (int64_t number : numbers) sqlite3_bind_int64(statement, at++, number);
    done = sqlite3_step(statement) == SQLITE_DONE;
  }
  if (!done) error = Describe(db_, nullptr);
  sqlite3_finalize(statement);
  if (done && Exec(db_, "COMMIT", &error)) return;
  std::string ignored;
  (void)Exec(db_, "ROLLBACK", &ignored);
  throw ToolError("cannot " + std::string(what) + " in the state database " + path_ + ": " + error);
}

bool SqliteKvStorage::Erase(const std::string& key) {
  const bool had = Read(key).has_value();
  if (had) WriteOrThrow("remove the stored copy", "DELETE FROM kv WHERE key = ?1", {key});
  return had;
}

void SqliteKvStorage::RecordDownload(const Download& download) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string error;
    if (!Exec(db_, kDownloadsTable, &error)) {
      throw ToolError("cannot record the download in the state database " + path_ + ": " + error);
    }
  }
  WriteOrThrow("record the download",
               "INSERT OR REPLACE INTO lumen_nlu_downloads (id, stored_at, url, version, size) "
               "VALUES (1, ?1, ?2, ?3, ?4)",
               {download.storedAt, download.url}, {download.version, download.size});
}

std::optional<SqliteKvStorage::Download> SqliteKvStorage::LastDownload() {
  std::lock_guard<std::mutex> lock(mutex_);
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_,
                         "SELECT stored_at, url, version, size FROM lumen_nlu_downloads "
                         "WHERE id = 1",
                         -1, &statement, nullptr) != SQLITE_OK) {
    // No such table: a file no download was recorded in.
    return std::nullopt;
  }
  std::optional<Download> found;
  const int step = sqlite3_step(statement);
  if (step == SQLITE_ROW) {
    const auto text = [&](int column) {
      const unsigned char* value = sqlite3_column_text(statement, column);
      return value == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(value));
    };
    found = Download{text(0), text(1), sqlite3_column_int64(statement, 2),
                     sqlite3_column_int64(statement, 3)};
  }
  const std::string error = step == SQLITE_ROW || step == SQLITE_DONE ? "" : Describe(db_, nullptr);
  sqlite3_finalize(statement);
  if (!error.empty()) throw ToolError("cannot read the state database " + path_ + ": " + error);
  return found;
}

void SqliteKvStorage::ForgetDownload() {
  if (!LastDownload()) return;
  WriteOrThrow("remove the download record", "DELETE FROM lumen_nlu_downloads", {});
}

std::optional<std::string> SqliteKvStorage::Read(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string error;
  std::optional<std::string> value = ReadLocked(key, &error);
  if (!error.empty()) throw ToolError("cannot read the state database " + path_ + ": " + error);
  return value;
}

}  // namespace lumen::cli
