// The show's two art files as the host program looks at them before the show, when the user
// names their folder: the folder as the platform reads it, and a warning for each file whose
// picture is not the size the show draws it at (the show stretches it by nearest pixels), and
// the two files swapped.
#pragma once

#include <string>
#include <vector>

// `dir` without its trailing separators ("/" stays "/").
std::string ArtFolder(std::string dir);

// "DIR/tavren1.bmp is 800 x 600; the show expects 640 x 480 and stretches it", one line a
// file, and one more where the two look swapped (each the other's size). A file that cannot be
// read or is no bitmap gets none: the show reports it itself.
std::vector<std::string> ArtSizeWarnings(const std::string& dir);

// Whether the show's loader reads both files in `dir` as bitmaps, whatever their size.
bool ArtReadable(const std::string& dir);
