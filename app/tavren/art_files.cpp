// The host's look at the art files it is pointed to.
#include "app/tavren/art_files.h"

#include "platform/bitmap_file.h"
#include "show/show_constants.h"

std::string ArtFolder(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

std::vector<std::string> ArtSizeWarnings(const std::string& dir) {
  struct Art {
    std::string_view file;
    int32_t width, height;
  };
  const Art arts[] = {{show::kBackgroundFile, show::kScreenWidth, show::kScreenHeight},
                      {show::kCaptionSheetFile, show::kCaptionWidth, show::kSheetHeight}};
  std::vector<std::string> warnings;
  std::string paths[2];
  bool otherSize[2] = {false, false};  // each file the size the other should have
  for (const Art& art : arts) {
    const size_t i = &art - arts;
    const std::string path =
        NativePath(ArtFolder(dir) + show::kPathSeparator + std::string(art.file));
    // Only the header is read, as the show's loader reads it: a file it refuses gets no
    // warning here, whatever it is, and is refused by the show in its own words.
    int32_t w = 0, h = 0;
    BitmapError error;
    if (!BitmapFileSize(path, w, h, error) || (w == art.width && h == art.height)) continue;
    const Art& other = arts[1 - i];
    paths[i] = path;
    otherSize[i] = w == other.width && h == other.height;
    warnings.push_back(path + " is " + std::to_string(w) + " x " + std::to_string(h) +
                       "; the show expects " + std::to_string(art.width) + " x " +
                       std::to_string(art.height) + " and stretches it");
  }
  // The background at the sheet's size and the sheet at the background's: one was named as
  // the other, which stretching cannot put right.
  if (otherSize[0] && otherSize[1])
    warnings.push_back(paths[0] + " and " + paths[1] +
                       " look swapped: each is the size the other should be");
  return warnings;
}

bool ArtReadable(const std::string& dir) {
  for (const std::string_view file : {show::kBackgroundFile, show::kCaptionSheetFile}) {
    std::vector<uint8_t> pixels;
    int32_t w = 0, h = 0;
    BitmapError error;
    if (!LoadBitmapFile(NativePath(ArtFolder(dir) + show::kPathSeparator + std::string(file)),
                        pixels, w, h, error))
      return false;
  }
  return true;
}
