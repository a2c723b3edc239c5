// Reading files on POSIX calls: one descriptor a file, opened without blocking, and reads at
// offsets, never more than a file held when it was opened.
#include "platform/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

std::unique_ptr<InputFile> InputFile::Open(const std::string& path, std::string& reason,
                                           int* code) {
  if (code != nullptr) *code = 0;
  // Without O_NONBLOCK a FIFO would hold the open until a writer came; the flag changes
  // nothing for a regular file, the only kind read.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (code != nullptr) *code = errno;
    reason = std::string("cannot open: ") + std::strerror(errno);
    return nullptr;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    reason = std::string("cannot read: ") + std::strerror(errno);
    close(fd);
    return nullptr;
  }
  if (!S_ISREG(info.st_mode)) {
    const std::string_view kind = KindOfSpecialFile(info.st_mode);
    reason =
        "is " + std::string(kind.empty() ? "of an unknown kind" : kind) + ", not a regular file";
    close(fd);
    return nullptr;
  }
  auto file = std::unique_ptr<InputFile>(new InputFile(fd, static_cast<uint64_t>(info.st_size)));
  // Read's buffer is had here: Read runs inside decoders' callbacks, written in C, which memory
  // that cannot be had must not be thrown through.
  file->buffer_.reserve(kReadBufferBytes);
  return file;
}

InputFile::~InputFile() {
  close(fd_);
}

bool InputFile::ReadAt(uint64_t offset, size_t count, std::vector<uint8_t>& bytes,
                       std::string& reason) {
  count = static_cast<size_t>(std::min<uint64_t>(count, offset < size_ ? size_ - offset : 0));
  bytes.resize(count);
  size_t have = 0;
  while (have < count) {
    const ssize_t n =
        pread(fd_, bytes.data() + have, count - have, static_cast<off_t>(offset + have));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reason = std::string("cannot read: ") + std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  bytes.resize(have);
  return true;
}

std::string_view KindOfSpecialFile(unsigned mode) {
  switch (mode & S_IFMT) {
    case S_IFDIR:
      return "a directory";
    case S_IFIFO:
      return "a FIFO";
    case S_IFCHR:
      return "a character device";
    case S_IFBLK:
      return "a block device";
    case S_IFSOCK:
      return "a socket";
    default:
      return "";
  }
}
