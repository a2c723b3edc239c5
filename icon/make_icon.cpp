// Run by the build: the icon at each of its sizes from the show's background picture.
//   make-icon BACKGROUND.bmp DIR
// writes DIR/hicolor/NxN/apps/tavren.png, laid out as the icon theme's folders are for the
// install to copy, and DIR/window_icon.cpp, the pixels at the window's size for the program.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "icon/icon.h"
#include "platform/bitmap_file.h"

namespace {

bool Write(const std::filesystem::path& path, const std::string& bytes) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (out) return true;
  std::fprintf(stderr, "make-icon: cannot write %s\n", path.c_str());
  return false;
}

std::string Source(const std::vector<uint8_t>& rgba) {
  std::string text =
      "// Made by make-icon from the show's background: the window's icon, red, green, blue "
      "and\n// alpha.\n#include \"icon/window_icon.h\"\n\n"
      "const uint8_t kWindowIconPixels[kWindowIconSize * kWindowIconSize * 4] = {";
  for (size_t i = 0; i < rgba.size(); ++i) {
    char byte[16];
    std::snprintf(byte, sizeof byte, "%s0x%02x,", i % 16 == 0 ? "\n   " : "", rgba[i]);
    text += byte;
  }
  return text + "\n};\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: make-icon BACKGROUND.bmp DIR\n", stderr);
    return 2;
  }
  std::vector<uint8_t> picture;
  int32_t width = 0, height = 0;
  BitmapError error;
  if (!LoadBitmapFile(argv[1], picture, width, height, error)) {
    std::fprintf(stderr, "make-icon: %s: %s\n", argv[1], error.reason.c_str());
    return 1;
  }
  const std::filesystem::path dir = argv[2];
  for (int32_t size : kIconSizes) {
    const std::vector<uint8_t> png = PngFile(IconPixels(picture, width, height, size), size);
    const std::string folder = std::to_string(size) + "x" + std::to_string(size);
    if (!Write(dir / "hicolor" / folder / "apps" / "tavren.png",
               std::string(png.begin(), png.end())))
      return 1;
  }
  return Write(dir / "window_icon.cpp", Source(IconPixels(picture, width, height, kWindowIconSize)))
             ? 0
             : 1;
}
