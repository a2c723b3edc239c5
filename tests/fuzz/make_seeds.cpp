// Writes the fuzzer's seed corpus: one small file of every bitmap layout the loader reads.
#include <cstdio>
#include <string>

#include "tests/bmp_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_bmp_seeds DIR\n");
    return 2;
  }
  for (const auto& [name, bytes] : SeedFiles())
    SaveFile(std::string(argv[1]) + "/seed-" + name + ".bmp", bytes);
  return 0;
}
