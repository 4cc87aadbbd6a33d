// The key/value storage on SQLite: one database file, one table.
//
// A value is replaced in one transaction, and SQLite's journal makes the
// replacement atomic: after a crash at any point of a write, the next open
// reads either the old value or the new one, never a mixture.
//
// Thread-safe: one connection, used under a mutex. Failures of get and set
// (which the library calls from its own threads) are reported on the
// standard error stream, one line each, and answered as "nothing stored" /
// false. Waits for other processes' locks are bounded by a LockWait.
#ifndef LUMEN_NLU_HOST_SQLITE_KV_STORAGE_H_
#define LUMEN_NLU_HOST_SQLITE_KV_STORAGE_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cp/ServiceInterfaces.h"
#include "host/LockWait.h"
#include "host/StateFile.h"

struct sqlite3;
struct sqlite3_stmt;

namespace lumen::cli {

class SqliteKvStorage : public cp::KvStorageInterface {
 public:
  // Opens the database at path, creating it and its table when they do
  // not exist (PrepareStateFile says which files are taken). A file that
  // may only be read is opened read-only: get reads it, set fails. Waits
  // for another process's lock as lockWait allows, here and in every later
  // call. Throws ToolError with the reason (no path) when the file cannot
  // be used: refused, not such a database, locked past the wait, a full
  // disk while creating the table, read-only without the table.
  static std::shared_ptr<SqliteKvStorage> Open(const std::string& path, LockWait lockWait);

  ~SqliteKvStorage() override;
  SqliteKvStorage(const SqliteKvStorage&) = delete;
  SqliteKvStorage& operator=(const SqliteKvStorage&) = delete;

  // The value stored under key, empty when there is none.
  std::string get(const std::string& key) override;
  // Stores value under key, replacing any earlier one. The bytes are kept
  // exactly (a BLOB), whatever they hold.
  bool set(const std::string& key, const std::string& value) override;

  // The stored value, nothing when there is none. Throws ToolError when
  // the database cannot be read.
  std::optional<std::string> Read(const std::string& key);

  // Removes key's value; true when there was one. Throws ToolError when
  // the database cannot be written.
  bool Erase(const std::string& key);

  // What lumen-nlu update records of a download it stored: in a table of
  // its own (made by the first record), so that files made before it and
  // files written by other hosts open as ever.
  struct Download {
    std::string storedAt;  // UTC, ISO 8601
    std::string url;       // with credentials masked: no secret is kept
    int64_t version = 0;
    int64_t size = 0;  // bytes of the stored text
  };
  // Replaces the record. Throws ToolError when the database cannot be
  // written.
  void RecordDownload(const Download& download);
  // The record, nothing without one. Throws ToolError when the database
  // cannot be read.
  std::optional<Download> LastDownload();
  // Removes the record (nothing when there is none).
  void ForgetDownload();

  const std::string& path() const { return path_; }
  bool readOnly() const { return access_ == StateFileAccess::kReadOnly; }

 private:
  SqliteKvStorage(std::string path, StateFileAccess access, LockWait lockWait)
      : path_(std::move(path)), access_(access), lockWait_(lockWait) {}
  static int OnBusy(void* storage, int attempts);
  std::optional<std::string> ReadLocked(const std::string& key, std::string* error);
  bool WriteLocked(const std::string& key, const std::string& value, std::string* error);
  // Runs sql with its text parameters in one write transaction.
  void WriteOrThrow(const char* what, const char* sql, const std::vector<std::string>& texts,
                    const std::vector<int64_t>& numbers = {});

  std::string path_;
  StateFileAccess access_;
  std::mutex mutex_;
  LockWait lockWait_;  // guarded by mutex_ (SQLite calls OnBusy inside a locked call)
  sqlite3* db_ = nullptr;
  sqlite3_stmt* select_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
};

// The storage service handing out that one storage.
class SqliteStorageService : public cp::StorageServiceInterface {
 public:
  explicit SqliteStorageService(std::shared_ptr<SqliteKvStorage> storage)
      : storage_(std::move(storage)) {}
  std::shared_ptr<cp::KvStorageInterface> getKvStorage() override { return storage_; }

 private:
  std::shared_ptr<SqliteKvStorage> storage_;
};

}  // namespace lumen::cli

#endif  // LUMEN_NLU_HOST_SQLITE_KV_STORAGE_H_
