#include "config/LocalConfigFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <new>

namespace lumen {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The file at path for reading, or null when it cannot be opened or is not
// a regular file. The open does not wait: opening a pipe that no writer has
// opened would otherwise block InitEngin for good, and seeking to the end
// of a directory or a pipe gives no usable size anyway.
File OpenRegularFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  // O_NONBLOCK has no effect on the reads of a regular file.
  File file(fdopen(fd, "r"));
  if (!file) ::close(fd);
  return file;
}

}  // namespace

bool ReadLocalConfigFile(const std::string& path, std::string& text) {
  File file = OpenRegularFile(path);
  if (!file) return false;
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return false;
  const long size = std::ftell(file.get());
  if (size < 0) return false;
  std::string buffer;
  try {
    buffer.assign(static_cast<size_t>(size), '\0');
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  std::rewind(file.get());
  if (size > 0) {
    (void)std::fread(buffer.data(), 1, buffer.size(), file.get());
  }
  text = std::move(buffer);
  return true;
}

}  // namespace lumen
