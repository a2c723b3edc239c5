// Reading the words beside the art, with a bound, so that no file can hold a program up.
#include "app/caption_words.h"

#include <cerrno>

#include "platform/backend.h"
#include "platform/input_file.h"

bool CaptionWords::Any() const {
  for (const std::string& line : lines)
    if (!line.empty()) return true;
  return false;
}

std::optional<CaptionWords> ReadCaptionWords(const std::string& dir, std::string& warning) {
  // An empty `dir` falls back to the folder ExecutableDirectory() gives, and trailing slashes are
  // then dropped so that the path in a warning has a single separator.
  std::string folder = dir.empty() ? ExecutableDirectory() : dir;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // The root keeps its own slash: "/" gives "/captions.txt", not "//captions.txt".
  const std::string path = folder + (folder == "/" ? "" : "/") + std::string(show::kCaptionsFile);
  std::string reason;
  int code = 0;
  const auto file = InputFile::Open(path, reason, &code);
  if (file == nullptr && code == ENOENT) return std::nullopt;  // a show without words
  std::vector<uint8_t> bytes;
  std::optional<CaptionWords> words;
  // The size is judged before anything is read, and a refusal left in `reason` skips the read
  // below.
  if (file != nullptr) reason = words::FileTooLarge(file->size()).value_or("");
  if (file != nullptr && reason.empty() && file->ReadAt(0, words::kLargestFile, bytes, reason)) {
    words::Lines read =
        words::ReadLines({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    if (read.problems.empty()) {
      words = CaptionWords{std::move(read.lines)};
      // A file with fewer lines than bands is padded with empty ones, so every band has an entry.
      words->lines.resize(show::kBands);
    } else {
      reason = read.problems.front().text;
    }
  }
  if (!words) warning = path + ": " + reason + "; the show plays without its words";
  return words;
}

int32_t BandShownIn(int64_t frame) {
  // The range is checked in 64 bits, before the index is narrowed to 32.
  if (frame < 0 || frame >= show::kShowFrames) return 0;
  const show::Frame f = show::FrameAt(static_cast<int32_t>(frame));
  return f.phase == show::Frame::Phase::Caption && f.weight > 0 ? f.band : 0;
}
