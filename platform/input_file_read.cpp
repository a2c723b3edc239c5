// Read's buffered reading from a file's start, the same on every system: it reads through
// ReadAt, the system's part (input_file.cpp, input_file_windows.cpp).
#include <algorithm>
#include <cstring>

#include "platform/input_file.h"

size_t InputFile::Read(void* out, size_t count) {
  auto* to = static_cast<uint8_t*>(out);
  size_t given = 0;
  while (given < count) {
    if (used_ == buffer_.size()) {
      if (!error_.empty()) break;
      const uint64_t next = bufferAt_ + buffer_.size();
      if (!ReadAt(next, kReadBufferBytes, buffer_, error_)) buffer_.clear();
      bufferAt_ = next;
      used_ = 0;
      if (buffer_.empty()) break;
    }
    const size_t take = std::min(count - given, buffer_.size() - used_);
    std::memcpy(to + given, buffer_.data() + used_, take);
    used_ += take;
    given += take;
  }
  return given;
}
