// Reading files on Windows calls: one handle a file, the path made wide, and reads at offsets
// (ReadFile at an offset given with it), never more than a file held when it was opened. The
// same promises as input_file.cpp makes on POSIX.
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>

#include "platform/input_file.h"
#include "platform/windows_text.h"

namespace {

HANDLE Handle(intptr_t fd) {
  return reinterpret_cast<HANDLE>(fd);
}

}  // namespace

std::unique_ptr<InputFile> InputFile::Open(const std::string& path, std::string& reason,
                                           int* code) {
  if (code != nullptr) *code = 0;
  const std::wstring wide = Wide(path);
  // Sharing everything: a reader must not stop another program writing or renaming the file.
  const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A folder cannot be opened as a file at all: it is named as POSIX's fstat would name it.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      reason = "is a directory, not a regular file";
      return nullptr;
    }
    if (code != nullptr) *code = ErrnoOf(error);
    reason = "cannot open: " + SystemReason(error);
    return nullptr;
  }
  // A console, a pipe or a device answers the open; only a file on a disk is read.
  const DWORD type = GetFileType(file);
  if (type != FILE_TYPE_DISK) {
    reason = "is " +
             std::string(type == FILE_TYPE_PIPE   ? "a FIFO"
                         : type == FILE_TYPE_CHAR ? "a character device"
                                                  : "of an unknown kind") +
             ", not a regular file";
    CloseHandle(file);
    return nullptr;
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) {
    reason = "cannot read: " + SystemReason(GetLastError());
    CloseHandle(file);
    return nullptr;
  }
  auto opened = std::unique_ptr<InputFile>(
      new InputFile(reinterpret_cast<intptr_t>(file), static_cast<uint64_t>(size.QuadPart)));
  // Read's buffer is had here, as on POSIX: Read runs inside decoders' callbacks.
  opened->buffer_.reserve(kReadBufferBytes);
  return opened;
}

InputFile::~InputFile() {
  CloseHandle(Handle(fd_));
}

bool InputFile::ReadAt(uint64_t offset, size_t count, std::vector<uint8_t>& bytes,
                       std::string& reason) {
  count = static_cast<size_t>(std::min<uint64_t>(count, offset < size_ ? size_ - offset : 0));
  bytes.resize(count);
  size_t have = 0;
  while (have < count) {
    // The offset goes with each read, so no read depends on where another left the file.
    OVERLAPPED at{};
    const uint64_t from = offset + have;
    at.Offset = static_cast<DWORD>(from & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(from >> 32);
    const DWORD ask = static_cast<DWORD>(std::min<size_t>(count - have, 1u << 30));
    DWORD n = 0;
    if (!ReadFile(Handle(fd_), bytes.data() + have, ask, &n, &at)) {
      const DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF) break;
      reason = "cannot read: " + SystemReason(error);
      return false;
    }
    if (n == 0) break;
    have += n;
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
    default:
      return "";
  }
}
