// The captions' letters through Pango's FreeType renderer: its grey coverage is what the core
// composites over the background, so the letters are smoothed and the colours are the core's.
#include "make/text_layout.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangofc-fontmap.h>
#include <pango/pangoft2.h>
#include <strings.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "make/font_hint.h"
#include "platform/input_file.h"
#include "show/show_constants.h"

namespace make {

namespace {

std::string Family(FcPattern* pattern, const char* field = FC_FAMILY) {
  FcChar8* family = nullptr;
  if (FcPatternGetString(pattern, field, 0, &family) != FcResultMatch) return "";
  return reinterpret_cast<const char*>(family);
}

// "DejaVu Sans Bold", for the report.
std::string FullName(FcPattern* pattern) {
  const std::string style = Family(pattern, FC_STYLE);
  return Family(pattern) + (style.empty() || style == "Regular" ? "" : " " + style);
}

// The same smoothing on every machine, whatever the desktop's settings: grey coverage, outlines
// fitted to the pixel grid only vertically.
void Substitute(FcPattern* pattern, gpointer) {
  FcPatternDel(pattern, FC_ANTIALIAS);
  FcPatternAddBool(pattern, FC_ANTIALIAS, FcTrue);
  FcPatternDel(pattern, FC_HINTING);
  FcPatternAddBool(pattern, FC_HINTING, FcTrue);
  FcPatternDel(pattern, FC_HINT_STYLE);
  FcPatternAddInteger(pattern, FC_HINT_STYLE, FC_HINT_SLIGHT);
  FcPatternDel(pattern, FC_RGBA);
  FcPatternAddInteger(pattern, FC_RGBA, FC_RGBA_NONE);
}

class PangoSetter : public TextSetter {
 public:
  PangoSetter(PangoFontDescription* description, std::string name)
      : description_(description), name_(std::move(name)) {
    map_ = pango_ft2_font_map_new();
    pango_ft2_font_map_set_resolution(PANGO_FT2_FONT_MAP(map_), 72, 72);  // a point a pixel
    pango_fc_font_map_set_default_substitute(PANGO_FC_FONT_MAP(map_), Substitute, nullptr, nullptr);
    context_ = pango_font_map_create_context(map_);
    layout_ = pango_layout_new(context_);
    pango_layout_set_single_paragraph_mode(layout_, TRUE);
  }
  ~PangoSetter() override {
    g_object_unref(layout_);
    g_object_unref(context_);
    g_object_unref(map_);
    pango_font_description_free(description_);
  }

  std::string FontName() const override { return name_; }

  bool Measure(const std::string& text, int32_t px, LineExtents& extents,
               std::string& error) override {
    text_ = text;
    pango_layout_set_text(layout_, text.c_str(), static_cast<int>(text.size()));
    pango_font_description_set_absolute_size(description_, px * PANGO_SCALE);
    pango_layout_set_font_description(layout_, description_);
    // A glyph no font has is drawn as a box of its code: refuse the line instead, naming each
    // character so lacking, so that one run says every font to get.
    PangoLayoutIter* it = pango_layout_get_iter(layout_);
    std::vector<uint32_t> missing;
    do {
      PangoLayoutRun* run = pango_layout_iter_get_run_readonly(it);
      for (int i = 0; run != nullptr && i < run->glyphs->num_glyphs; ++i) {
        const PangoGlyph g = run->glyphs->glyphs[i].glyph;
        const uint32_t code = g & ~PANGO_GLYPH_UNKNOWN_FLAG;
        if (g != PANGO_GLYPH_INVALID_INPUT && (g & PANGO_GLYPH_UNKNOWN_FLAG) != 0 &&
            std::find(missing.begin(), missing.end(), code) == missing.end())
          missing.push_back(code);
      }
    } while (pango_layout_iter_next_run(it));
    pango_layout_iter_free(it);
    if (!missing.empty()) {
      error = MissingCharactersText(missing);
      return false;
    }
    PangoRectangle ink;
    pango_layout_get_extents(layout_, &ink, nullptr);
    // The main font's metrics, the same for every line of one size whatever fonts its
    // characters come from.
    PangoFontMetrics* metrics = pango_context_get_metrics(context_, description_, nullptr);
    const double ascent = pango_font_metrics_get_ascent(metrics);
    const double descent = pango_font_metrics_get_descent(metrics);
    pango_font_metrics_unref(metrics);
    baseline_ = pango_layout_get_baseline(layout_);
    constexpr double kUnit = PANGO_SCALE;
    extents = {ink.x / kUnit,
               (ink.x + ink.width) / kUnit,
               (ink.y - baseline_) / kUnit,
               (ink.y + ink.height - baseline_) / kUnit,
               ascent / kUnit,
               descent / kUnit};
    return true;
  }

  void Draw(PenPlace pen, SetLine& line) override {
    FT_Bitmap bitmap{};
    bitmap.rows = show::kCaptionHeight;
    bitmap.width = show::kCaptionWidth;
    bitmap.pitch = show::kCaptionWidth;
    bitmap.buffer = line.ink.values.data();
    bitmap.num_grays = 256;
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    // The layout's top where its baseline falls on the pen's.
    pango_ft2_render_layout_subpixel(&bitmap, layout_, pen.x * PANGO_SCALE,
                                     pen.baseline * PANGO_SCALE - baseline_);
    const auto extent = [&](size_t index, int32_t& from, int32_t& to) {
      PangoRectangle pos;
      pango_layout_index_to_pos(layout_, static_cast<int>(index), &pos);
      from = pen.x + PANGO_PIXELS(std::min(pos.x, pos.x + pos.width));
      to = pen.x + PANGO_PIXELS(std::max(pos.x, pos.x + pos.width));
    };
    size_t last = text_.size();
    while (last > 0 && (static_cast<uint8_t>(text_[--last]) & 0xC0) == 0x80) {
    }
    extent(0, line.firstLeft, line.firstRight);
    extent(last, line.lastLeft, line.lastRight);
  }

 private:
  PangoFontDescription* description_;
  std::string name_;
  PangoFontMap* map_;
  PangoContext* context_;
  PangoLayout* layout_;
  std::string text_;  // the line last measured
  int baseline_ = 0;  // its baseline below the layout's top, in Pango's units
};

}  // namespace

std::unique_ptr<TextSetter> TextSetter::Open(const std::string& font, std::string& error) {
  if (!FcInit()) {
    error = "fontconfig cannot start";
    return nullptr;
  }
  FcConfig* config = FcConfigGetCurrent();
  FcPattern* wanted = nullptr;
  std::error_code ec;
  const bool file =
      font.find('/') != std::string::npos || std::filesystem::is_regular_file(font, ec);
  if (file) {
    // A file of the user's own: made one of the fonts this process may choose from, once it is
    // known to be a regular file, which FreeType then reads as far as it needs.
    std::string reason;
    if (InputFile::Open(font, reason) == nullptr) {
      error = "--font " + font + ": " + reason;
      return nullptr;
    }
    int count = 0;
    FcPattern* face =
        FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(font.c_str()), 0, nullptr, &count);
    if (face == nullptr ||
        !FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(font.c_str()))) {
      if (face != nullptr) FcPatternDestroy(face);
      error = "--font " + font + ": not a font file that can be read";
      return nullptr;
    }
    PangoFontDescription* description = pango_fc_font_description_from_pattern(face, FALSE);
    const std::string name = FullName(face);
    FcPatternDestroy(face);
    return std::make_unique<PangoSetter>(description, name);
  }
  wanted = FcNameParse(reinterpret_cast<const FcChar8*>(font.c_str()));
  if (wanted == nullptr) {
    error = "--font " + font + ": not a fontconfig font name";
    return nullptr;
  }
  const std::string family = Family(wanted);
  FcConfigSubstitute(config, wanted, FcMatchPattern);
  FcDefaultSubstitute(wanted);
  FcResult result;
  FcPattern* match = FcFontMatch(config, wanted, &result);
  FcPatternDestroy(wanted);
  const std::string found = match ? Family(match) : "";
  if (match == nullptr || (!family.empty() && strcasecmp(found.c_str(), family.c_str()) != 0)) {
    error = "no installed font is named " + family +
            (found.empty() ? "" : " (fontconfig offers " + found + ")") +
            (family == kDefaultFamily ? "; install fonts-dejavu-core" : "");
    if (match) FcPatternDestroy(match);
    return nullptr;
  }
  PangoFontDescription* description = pango_fc_font_description_from_pattern(match, FALSE);
  const std::string name = FullName(match);
  FcPatternDestroy(match);
  return std::make_unique<PangoSetter>(description, name);
}

}  // namespace make
