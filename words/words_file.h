// The words a show's captions say, as a file of lines: captions.txt beside the art, the file
// given to tavren-make, the lines typed in the page. Its one grammar and its UTF-8 decoder,
// with no dependency, so that every reader refuses a file in the same words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace words {

// A line a caption band: the show has ten.
constexpr size_t kMostLines = 10;
// The longest line read, in bytes: longer than any that can fit in a band (285 characters that
// show, each with up to 30 marks, every one at most 4 bytes of UTF-8).
constexpr size_t kLongestLine = 285 * (1 + 30) * 4;
// The largest file read: ten of the longest lines, each ended by CRLF, after a byte order mark.
constexpr size_t kLargestFile = 3 + kMostLines * (kLongestLine + 2);

// The UTF-8 sequence at `s[i]`: its length, with its code point in `code`; 0 where none is valid
// there (an overlong form, a surrogate, a value past U+10FFFF, a cut sequence).
size_t Utf8At(std::string_view s, size_t i, uint32_t& code);

// Whether `code` is a control character (C0, DEL or C1): none reaches a terminal, a subtitle
// file or a band, where a carriage return, an escape or a NUL would act rather than show.
bool IsControl(uint32_t code);

// Why a file of `bytes` bytes is refused unread ("is 5000001 bytes; ..."), or nothing.
std::optional<std::string> FileTooLarge(uint64_t bytes);

// Something that keeps a file's words from being used, said whole ("line 3 is not valid
// UTF-8 (at byte 5)"): of line `line` (from 1), or of the whole file (0).
struct Problem {
  size_t line = 0;
  std::string text;
  friend bool operator==(const Problem&, const Problem&) = default;
};

// A words file's lines: UTF-8, a byte order mark and CRLF line ends accepted, a final line end
// making no extra line; no control character, no line longer than kLongestLine. Reading stops
// at line kMostLines + 1, which is refused unread, so that no file of many short lines costs more
// than ten. A line refused is left empty, so that the others are still checked and every
// problem found in one reading, in the lines' order.
struct Lines {
  std::vector<std::string> lines;  // at most kMostLines
  std::vector<Problem> problems;
};
Lines ReadLines(std::string_view bytes);

}  // namespace words
