// The names of the safe writer's files, the same on every system: the temporary files' own
// and the paths in the reports.
#include <atomic>
#include <random>

#include "platform/safe_file.h"

namespace {

constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kSuffix = 8;
constexpr std::string_view kHexDigits = "0123456789abcdef";

// What a temporary's name adds to the part of the name it keeps: the dot that hides it, the
// mark and the suffix.
constexpr size_t kAdded = 1 + kTemporaryMark.size() + kSuffix;

// The part of `name` that a temporary file's name holds within `limit` bytes: the whole name
// where it fits, or else as much of its start as fits (cut between two characters, never
// inside one) with "~" and eight hex digits of a hash of the whole name, so that two long
// names that begin alike still have temporary files of their own.
std::string NamePart(std::string_view name, size_t limit) {
  if (name.size() + kAdded <= limit) return std::string(name);
  constexpr size_t kHash = 1 + 8;
  size_t keep = limit > kAdded + kHash ? limit - kAdded - kHash : 0;
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  uint32_t hash = 2166136261u;  // FNV-1a
  for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  std::string part(name.substr(0, keep));
  part += '~';
  for (int shift = 28; shift >= 0; shift -= 4) part += kHexDigits[(hash >> shift) & 0xF];
  return part;
}

}  // namespace

// ".frame-000.bmp.part-k3c9a0qz": hidden, named after the file it becomes, with a suffix no one
// can guess.
std::string TemporaryNameFor(std::string_view name, uint64_t processId, size_t limit) {
  static std::atomic<uint64_t> counter{0};
  std::random_device device;
  std::mt19937_64 random((static_cast<uint64_t>(device()) << 32) ^ device() ^
                         (counter++ * 0x9E3779B97F4A7C15ull) ^ processId);
  std::string temporary = ".";
  temporary += NamePart(name, limit);
  temporary += kTemporaryMark;
  for (size_t i = 0; i < kSuffix; ++i) temporary += kLetters[random() % kLetters.size()];
  return temporary;
}

bool IsTemporaryFileOf(std::string_view entry, std::string_view name, size_t limit) {
  const std::string part = NamePart(name, limit);
  const std::string_view mark = kTemporaryMark;
  if (entry.size() != 1 + part.size() + mark.size() + kSuffix || !entry.starts_with('.') ||
      entry.substr(1, part.size()) != part || entry.substr(1 + part.size(), mark.size()) != mark)
    return false;
  return entry.substr(1 + part.size() + mark.size()).find_first_not_of(kLetters) ==
         std::string_view::npos;
}

bool IsTemporaryFileOfOne(std::string_view entry, const std::set<std::string>& names,
                          size_t limit) {
  const size_t mark = entry.rfind(kTemporaryMark);
  if (!entry.starts_with('.') || mark == std::string_view::npos) return false;
  if (const auto own = names.find(std::string(entry.substr(1, mark - 1)));
      own != names.end() && IsTemporaryFileOf(entry, *own, limit))
    return true;
  // A name too long to be whole in its temporary file's.
  for (const std::string& name : names)
    if (name.size() + kAdded > limit && IsTemporaryFileOf(entry, name, limit)) return true;
  return false;
}

std::string Folder::PathOf(std::string_view name) const {
  std::string path = path_;
  if (!path.ends_with('/')) path += '/';
  path += name;
  return path;
}
