// Every file the programs read is opened here: once, without blocking (the open of a FIFO waits
// for no writer), refused unless it is a regular file, and read only as far as its reader asks,
// so that no file can make a program wait or hold more than its reader needs of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class InputFile {
 public:
  // The regular file at `path`; null with the reason ("cannot open: No such file or
  // directory", "is a FIFO, not a regular file"), and in `code` the errno of an open that
  // failed (0 for a file of another kind).
  static std::unique_ptr<InputFile> Open(const std::string& path, std::string& reason,
                                         int* code = nullptr);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Its size when it was opened.
  uint64_t size() const { return size_; }

  // `count` bytes from `offset` into `bytes`, fewer only at the file's end (a file that shrank
  // since it was opened ends early). False with "cannot read: reason".
  bool ReadAt(uint64_t offset, size_t count, std::vector<uint8_t>& bytes, std::string& reason);

  // The next bytes of the file from its start, for decoders that ask for a few at a time: up to
  // `count` into `out`, fewer at the end or on an error, which `error()` then says. Never past
  // the size the file had when it was opened.
  size_t Read(void* out, size_t count);
  const std::string& error() const { return error_; }

 private:
  InputFile(intptr_t fd, uint64_t size) : fd_(fd), size_(size) {}
  intptr_t fd_;  // a descriptor; the system's handle on Windows (input_file_windows.cpp)
  static constexpr size_t kReadBufferBytes = 64 * 1024;
  uint64_t size_;
  // Read's buffer: the bytes of the file from bufferAt_ on, of which `used_` are taken.
  std::vector<uint8_t> buffer_;
  uint64_t bufferAt_ = 0;
  size_t used_ = 0;
  std::string error_;
};

// What a file that is not a regular one is, for refusals ("a directory", "a FIFO"); empty for a
// regular file, a link or a missing name. `mode` is a stat st_mode.
std::string_view KindOfSpecialFile(unsigned mode);
