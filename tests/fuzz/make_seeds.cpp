// Writes the fuzzer's seed corpus: one small file of every bitmap layout the loader reads.
#include <cstdio>
#include <string>

#include "tests/bmp_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_bmp_seeds DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  const Picture four = PatternPicture(9, 5, {0x000000, 0xFFFFFF, 0xFF0000, 0x0084FF});
  const Picture two = PatternPicture(9, 5, {0x21FF84, 0x000000});
  int n = 0;
  for (BmpLayout layout :
       {BmpLayout::Rgb24, BmpLayout::Rgb24TopDown, BmpLayout::Rgb24Core, BmpLayout::Rgb32,
        BmpLayout::Rgb555, BmpLayout::BitFields565, BmpLayout::BitFields32, BmpLayout::Palette1,
        BmpLayout::Palette4, BmpLayout::Palette8, BmpLayout::Rle4, BmpLayout::Rle8,
        BmpLayout::Rgb24V5}) {
    const Picture& picture = layout == BmpLayout::Palette1 ? two : four;
    SaveFile(dir + "/seed-" + std::to_string(n++) + ".bmp", WriteBmp(picture, layout));
  }
  return 0;
}
