// The names of the safe writer's files, the same on every system: the temporary files' own
// and the paths in the reports.
#include <atomic>
#include <random>

#include "platform/safe_file.h"

namespace {

constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kSuffix = 8;

}  // namespace

// ".frame-000.bmp.part-k3c9a0qz": hidden, named after the file it becomes, with a suffix no one
// can guess.
std::string TemporaryNameFor(std::string_view name, uint64_t processId) {
  static std::atomic<uint64_t> counter{0};
  std::random_device device;
  std::mt19937_64 random((static_cast<uint64_t>(device()) << 32) ^ device() ^
                         (counter++ * 0x9E3779B97F4A7C15ull) ^ processId);
  std::string temporary = ".";
  temporary += name;
  temporary += kTemporaryMark;
  for (size_t i = 0; i < kSuffix; ++i) temporary += kLetters[random() % kLetters.size()];
  return temporary;
}

bool IsTemporaryFileOf(std::string_view entry, std::string_view name) {
  const std::string_view mark = kTemporaryMark;
  if (entry.size() != 1 + name.size() + mark.size() + kSuffix || !entry.starts_with('.') ||
      entry.substr(1, name.size()) != name || entry.substr(1 + name.size(), mark.size()) != mark)
    return false;
  return entry.substr(1 + name.size() + mark.size()).find_first_not_of(kLetters) ==
         std::string_view::npos;
}

std::string Folder::PathOf(std::string_view name) const {
  std::string path = path_;
  if (!path.ends_with('/')) path += '/';
  path += name;
  return path;
}
