// The grammar of a words file and its decoder: read once, bounded, with every refusal said.
#include "words/words_file.h"

namespace words {

size_t Utf8At(std::string_view s, size_t i, uint32_t& code) {
  // Bytes are read unsigned, so that the masks and comparisons below hold where char is signed.
  const auto at = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  // `i` must be less than `s.size()`, as nothing checks it before this read. `code` may be changed
  // even when 0 is returned.
  const uint8_t lead = at(i);
  size_t n = 0;
  uint32_t least = 0;
  if (lead < 0x80) {
    code = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    n = 2, least = 0x80, code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    n = 3, least = 0x800, code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    n = 4, least = 0x10000, code = lead & 0x07;
  } else {
    // A continuation byte (0x80 to 0xBF) or 0xF8 and above cannot begin a sequence.
    return 0;
  }
  // Must precede the loop, which reads up to `s[i + n - 1]`.
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((at(i + k) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    code = (code << 6) | (at(i + k) & 0x3F);
  }
  // `least` catches overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes must reach.
  return code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) ? 0 : n;
}

bool IsControl(uint32_t code) {
  return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

std::optional<std::string> FileTooLarge(uint64_t bytes) {
  // The limit itself is accepted: 3 + 10 * (35340 + 2) = 353423 bytes.
  if (bytes <= kLargestFile) return std::nullopt;
  return "is " + std::to_string(bytes) + " bytes; ten captions that fit their bands take at most " +
         std::to_string(kLargestFile);
}

namespace {

// Why a line (without its line end) is refused, or an empty line.
std::string LineProblem(std::string_view line) {
  if (line.size() > kLongestLine)
    return "is " + std::to_string(line.size()) +
           " bytes long; a caption that fits its band takes " + "at most " +
           std::to_string(kLongestLine);
  // Steps by whole sequences and stops at the first fault, so a line has at most one problem. Byte
  // positions are reported from 1.
  for (size_t i = 0; i < line.size();) {
    uint32_t code = 0;
    const size_t n = Utf8At(line, i, code);
    if (n == 0) return "is not valid UTF-8 (at byte " + std::to_string(i + 1) + ")";
    if (IsControl(code)) return "holds a control character (at byte " + std::to_string(i + 1) + ")";
    i += n;
  }
  return "";
}

}  // namespace

Lines ReadLines(std::string_view bytes) {
  Lines read;
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  // Ends when no bytes are left: "a\n" is one line, "a\n\n" is two, the second empty, and empty
  // input has none.
  for (size_t number = 1; !bytes.empty(); ++number) {
    const std::string where = "line " + std::to_string(number);
    if (number > kMostLines) {
      read.problems.push_back({number, where + " is one too many: the show has " +
                                           std::to_string(kMostLines) + " bands, a line each"});
      break;
    }
    const size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    // Without the test for npos, `end + 1` would wrap to 0 and the last line would be read again.
    bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
    // Takes off one carriage return only; any other in the line is refused as a control character.
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::string why = LineProblem(line);
    if (!why.empty()) read.problems.push_back({number, where + " " + why});
    // A refused line still takes its place, so that index `number - 1` stays the line's own, as
    // `CueTimer` needs when it looks up `band - 1`.
    read.lines.emplace_back(why.empty() ? line : std::string_view());
  }
  return read;
}

}  // namespace words
