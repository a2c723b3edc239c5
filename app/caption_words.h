// The words the show's captions say, as the host and the tools read them from captions.txt
// beside the art: one line a band, band 1 first. The show never reads them, and a show without
// the file (art drawn by hand) is a show without words.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct CaptionWords {
  std::vector<std::string> lines;  // one a band, show::kBands of them; empty for a band without
  bool Any() const;                // words
};

// The largest words file read: far more than ten lines that fit their bands can take.
constexpr uint64_t kLargestWordsFile = 1 << 20;

// The words of `text`, a whole captions file (UTF-8, a byte order mark and CRLF line ends
// accepted, a final line end making no extra line); nothing, with the reason in `why`, when it
// is not UTF-8 or holds more lines than the show has bands.
std::optional<CaptionWords> ParseCaptionWords(const std::string& text, std::string& why);

// The words beside the art in `dir` (the program's own folder when empty). Nothing when there
// are none: no file there, quietly; a file that cannot be used, with one line in `warning`
// ("DIR/captions.txt: is not UTF-8 (line 3); the show plays without its words").
std::optional<CaptionWords> ReadCaptionWords(const std::string& dir, std::string& warning);

// The band whose caption shows in frame `frame` of the show (its weight above 0), or 0: known
// from the frame's index alone, as show-record --schedule prints it.
int32_t BandShownIn(int64_t frame);
