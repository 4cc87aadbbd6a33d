#include "host/StateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/ToolError.h"
#include "host/StatePath.h"

namespace lumen::cli {

namespace {

// O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
constexpr int kProbeFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

[[noreturn]] void Refuse(const std::string& why) { throw ToolError(why); }

// Closes fd after checking that it is a regular file.
void RequireRegularFile(int fd) {
  struct stat info {};
  const int result = ::fstat(fd, &info);
  const int error = errno;
  ::close(fd);
  if (result != 0) Refuse(std::strerror(error));
  if (S_ISDIR(info.st_mode)) Refuse("it is a directory");
  if (!S_ISREG(info.st_mode)) Refuse("it is not a regular file");
}

bool IsDanglingSymlink(const std::string& path) {
  struct stat link {};
  struct stat target {};
  return ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) &&
         ::stat(path.c_str(), &target) != 0 && errno == ENOENT;
}

}  // namespace

StateFileAccess PrepareStateFile(const std::string& path) {
  CreateParentDirectories(path);
  // Twice at most: when another process creates the file between the
  // first open and the creation, the second round opens it.
  for (int round = 0; round < 2; ++round) {
    int fd = ::open(path.c_str(), O_RDWR | kProbeFlags);
    if (fd >= 0) {
      RequireRegularFile(fd);
      return StateFileAccess::kReadWrite;
    }
    if (errno == EACCES || errno == EPERM || errno == EROFS) {
      fd = ::open(path.c_str(), O_RDONLY | kProbeFlags);
      if (fd < 0) Refuse(std::strerror(errno));
      RequireRegularFile(fd);
      return StateFileAccess::kReadOnly;
    }
    if (errno == EISDIR) Refuse("it is a directory");
    if (errno != ENOENT) Refuse(std::strerror(errno));

    // Nothing there, or a dangling symbolic link. O_EXCL fails on any
    // existing name, a link included, so the creation never follows one.
    // Created here rather than by SQLite so that the file is private from
    // the first moment; SQLite gives its journal the same mode.
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return StateFileAccess::kReadWrite;
    }
    if (errno != EEXIST) Refuse(std::strerror(errno));
    if (IsDanglingSymlink(path)) {
      Refuse("it is a symbolic link to a file that does not exist (not created through the link)");
    }
  }
  Refuse("it appeared and vanished while being opened");
}

}  // namespace lumen::cli
