// The words the show's captions say, as the host and the tools read them from captions.txt
// beside the art: one line a band, band 1 first, by the words' room's grammar. The show never
// reads them, and a show without the file (art drawn by hand) is a show without words.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "show/show_constants.h"
#include "words/words_file.h"

static_assert(words::kMostLines == show::kBands, "a words file has a line for each band");

struct CaptionWords {
  std::vector<std::string> lines;  // one a band, show::kBands of them; empty for a band without
  bool Any() const;                // words
};

// The words beside the art in `dir` (the program's own folder when empty). Nothing when there
// are none: no file there, quietly; a file that cannot be used, with one line in `warning`
// naming the file, its first refused line and why ("DIR/captions.txt: line 3 holds a control
// character (at byte 6); the show plays without its words"). Nothing of such a file is kept.
std::optional<CaptionWords> ReadCaptionWords(const std::string& dir, std::string& warning);

// The band whose caption shows in frame `frame` of the show (its weight above 0), or 0: known
// from the frame's index alone, as show-record --schedule prints it.
int32_t BandShownIn(int64_t frame);
