// The page's maker of a show's art: tavren-make's core in a WebAssembly module of its own,
// loaded by the page only when a show is made. The page decodes the picture with the
// browser's decoders and hands its pixels to tavren_make with the typed lines; the letters are
// laid out and drawn by the browser's text (make/browser_text.*). The two files made are then
// the page's to take, by tavren_made_file.
#include <emscripten.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "make/art.h"
#include "make/browser_text.h"
#include "show/show_constants.h"

namespace {

std::string report;
std::vector<uint8_t> files[2];  // tavren1.bmp and tavren2.bmp, as last made

}  // namespace

extern "C" {

// Whether the picture in the file `name` is taken, as its header states it (before the browser
// decodes any of it) and again as the browser decoded it: an empty line when it is, else why
// not, in tavren-make's words. `format` is the one its first bytes show ("PNG"), empty for a
// file of none of tavren-make's formats; a width of 0 stands for a size the header does not
// state or a picture the browser could not decode.
EMSCRIPTEN_KEEPALIVE const char* tavren_picture_refusal(const char* name, const char* format,
                                                        int32_t width, int32_t height) {
  report.clear();
  const std::string file = std::string(name) + ": ", kind = format;
  std::string why;
  if (kind.empty())
    report = file + std::string(make::kNotAPicture);
  else if (width == 0)
    report = file + kind + " cannot be decoded";
  else if (!make::CheckPictureSize(width, height, why))
    report = file + kind + " " + why;
  return report.c_str();
}

// Makes the show's two art files as tavren-make makes them with its defaults: from `rgba`, the
// picture as the browser decoded it (upright, sRGB, 4 bytes a pixel, red first, alpha not
// premultiplied), fitted by `fit` ("cover" or "contain"), and the typed `captions`, one a
// line, `captionsSize` bytes of UTF-8 (a NUL among them is refused, not an end), in memory of
// the module's own (taken with _malloc: a long text would not fit on its stack). Returns an empty
// line once both are made, or why not in tavren-make's words, a line a problem, the typed text
// named "captions"; what was made before is then kept.
EMSCRIPTEN_KEEPALIVE const char* tavren_make(const uint8_t* rgba, int32_t width, int32_t height,
                                             const char* fit, const char* captions,
                                             int32_t captionsSize) {
  report.clear();
  const std::string_view fitName = fit;
  if (fitName != "cover" && fitName != "contain")
    return (report = "--fit takes cover or contain").c_str();
  std::vector<std::string> lines;
  std::vector<make::SetLine> set;
  make::BrowserTextFace face;
  std::string error;
  const std::string_view text(captions, static_cast<size_t>(captionsSize));
  if (const auto tooLarge = words::FileTooLarge(text.size()))
    return (report = "captions: " + *tooLarge).c_str();
  // Every problem of the text at once, a line each, as tavren-make says them.
  make::CaptionProblems problems;
  make::ReadCaptions(text, lines, problems);
  make::SetCaptions(face, lines, make::kDefaultSize, make::Sizing::OneSize, set, problems);
  for (const make::CaptionProblem& p : problems)
    report += (report.empty() ? "" : "\n") + ("captions: " + p.text);
  if (!report.empty()) return report.c_str();
  if (!make::CheckPictureSize(width, height, error))
    return (report = "the picture " + error).c_str();
  make::Picture picture(width, height);
  for (size_t i = 0; i < picture.pixels.size(); i += 4) {
    picture.pixels[i] = rgba[i + 2];
    picture.pixels[i + 1] = rgba[i + 1];
    picture.pixels[i + 2] = rgba[i];
    picture.pixels[i + 3] = rgba[i + 3];
  }
  make::LayOn(picture, make::kDefaultBars);
  const make::Art art =
      make::MakeArt(picture, fitName == "cover" ? make::Fit::Cover : make::Fit::Contain,
                    make::kDefaultBars, set, make::kDefaultInk, make::kDefaultOutline);
  files[0] = make::EncodeBitmap(art.background, art.mark);
  files[1] = make::EncodeBitmap(art.sheet, art.mark);
  return report.c_str();
}

// The family the lines are drawn in, which the page loads the maker's font under before any
// show is made.
EMSCRIPTEN_KEEPALIVE const char* tavren_text_family() {
  return make::kPageFamily;
}

// The bytes of the file last made, 0 for tavren1.bmp and 1 for tavren2.bmp, and their count
// in `size`; valid until the next tavren_make.
EMSCRIPTEN_KEEPALIVE const uint8_t* tavren_made_file(int32_t which, int32_t* size) {
  const std::vector<uint8_t>& file = files[which == 0 ? 0 : 1];
  *size = static_cast<int32_t>(file.size());
  return file.data();
}
}
