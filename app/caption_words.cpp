// Reading the words beside the art, with a bound, so that no file can hold a program up.
#include "app/caption_words.h"

#include <cerrno>
#include <string_view>

#include "platform/backend.h"
#include "platform/input_file.h"
#include "show/show_constants.h"

namespace {

// The length of the UTF-8 sequence at `i`, 0 where none is valid there (an overlong form, a
// surrogate, a value past U+10FFFF or a cut sequence).
size_t SequenceLength(std::string_view s, size_t i) {
  // Where char is signed, a byte such as 0xC3 would widen to a negative number and pass the ASCII
  // test below; the cast prevents that.
  const auto at = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  const uint8_t lead = at(i);
  if (lead < 0x80) return 1;
  size_t n = 0;
  // `least` is the smallest code point that needs `n` bytes. C0 80 decodes to 0, below 0x80, and
  // so is refused as overlong.
  uint32_t code = 0, least = 0;
  if ((lead & 0xE0) == 0xC0)
    n = 2, least = 0x80, code = lead & 0x1F;
  else if ((lead & 0xF0) == 0xE0)
    n = 3, least = 0x800, code = lead & 0x0F;
  else if ((lead & 0xF8) == 0xF0)
    n = 4, least = 0x10000, code = lead & 0x07;
  else
    return 0;
  // This comes before the loop so that a sequence cut off by the end of the text is never read
  // past it.
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((at(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (at(i + k) & 0x3F);
  }
  // E2 82 AC gives 0x2, then 0x82, then 0x20AC, which is at least 0x800, so the result is 3. ED A0
  // 80 gives 0xD800, a surrogate, so it is 0.
  return code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) ? 0 : n;
}

bool IsUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const size_t n = SequenceLength(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

}  // namespace

bool CaptionWords::Any() const {
  for (const std::string& line : lines)
    if (!line.empty()) return true;
  return false;
}

std::optional<CaptionWords> ParseCaptionWords(const std::string& text, std::string& why) {
  std::string_view rest = text;
  // Removed before the split, or the mark would become part of band 1's words.
  if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
  CaptionWords words;
  for (size_t number = 1; !rest.empty(); ++number) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // "a\n" leaves nothing after its first line, so the loop ends there; a blank line in the
    // middle still takes its band's place.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!IsUtf8(line)) {
      why = "is not UTF-8 (line " + std::to_string(number) + ")";
      return std::nullopt;
    }
    // A blank line past the last band counts as one too many as well.
    if (number > size_t{show::kBands}) {
      why = "has more than " + std::to_string(show::kBands) + " lines, one for each band";
      return std::nullopt;
    }
    words.lines.emplace_back(line);
  }
  // Bands the file does not reach get empty lines, so a band can index `lines` without a check on
  // how many were written.
  words.lines.resize(show::kBands);
  return words;
}

std::optional<CaptionWords> ReadCaptionWords(const std::string& dir, std::string& warning) {
  // "art//" becomes "art", while "/" alone is kept by the size test and gets no second slash
  // below.
  std::string folder = dir.empty() ? ExecutableDirectory() : dir;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const std::string path = folder + (folder == "/" ? "" : "/") + std::string(show::kCaptionsFile);
  std::string reason;
  int code = 0;
  const auto file = InputFile::Open(path, reason, &code);
  // Only a missing file is quiet; any other failure to open goes on to the warning with its
  // reason.
  if (file == nullptr && code == ENOENT) return std::nullopt;  // a show without words
  std::vector<uint8_t> bytes;
  std::optional<CaptionWords> words;
  if (file != nullptr && file->size() > kLargestWordsFile)
    reason = "is " + std::to_string(file->size()) + " bytes, more than the " +
             std::to_string(kLargestWordsFile) + " read";
  else if (file != nullptr && file->ReadAt(0, kLargestWordsFile, bytes, reason))
    words = ParseCaptionWords(std::string(bytes.begin(), bytes.end()), reason);
  if (!words) warning = path + ": " + reason + "; the show plays without its words";
  return words;
}

int32_t BandShownIn(int64_t frame) {
  // Checked on the 64-bit value, since the narrowing below could turn a huge index into that of a
  // real frame.
  if (frame < 0 || frame >= show::kShowFrames) return 0;
  const show::Frame f = show::FrameAt(static_cast<int32_t>(frame));
  return f.phase == show::Frame::Phase::Caption && f.weight > 0 ? f.band : 0;
}
