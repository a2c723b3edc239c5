// The captions' letters through Pango's FreeType renderer: its grey coverage is what the core
// composites over the background, so the letters are smoothed and the colours are the core's.
// Glyphs of a colour font (emoji) are bitmaps of one size that FreeType's renderer cannot
// scale: those are drawn through cairo, scaled to the line's size, in their own colours.
#include "make/text_layout.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangofc-font.h>
#include <pango/pangofc-fontmap.h>
#include <pango/pangoft2.h>
#include <strings.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <new>
#include <utility>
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

bool PatternSays(FcPattern* pattern, const char* field) {
  FcBool value = FcFalse;
  return FcPatternGetBool(pattern, field, 0, &value) == FcResultMatch && value;
}

// How a run's font draws: in outlines FreeType scales (the letters); as bitmaps of colour that
// cairo scales (colour emoji); or as bitmaps of fixed sizes that nothing here scales.
enum class Drawing { Outlines, Colour, Fixed };

Drawing DrawingOf(PangoFont* font) {
  if (font == nullptr || !PANGO_IS_FC_FONT(font)) return Drawing::Outlines;
  FcPattern* pattern = pango_fc_font_get_pattern(PANGO_FC_FONT(font));
  FcBool outline = FcTrue;
  if (FcPatternGetBool(pattern, FC_OUTLINE, 0, &outline) != FcResultMatch || outline)
    return Drawing::Outlines;
  return PatternSays(pattern, FC_COLOR) ? Drawing::Colour : Drawing::Fixed;
}

uint32_t NextCode(const char*& p) {
  return g_utf8_get_char(std::exchange(p, g_utf8_next_char(p)));
}

std::string Code(uint32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", code);
  return text;
}

// What is said of characters only a font of fixed-size bitmaps has: "the character U+2603 is
// only in Fixed, a font of bitmaps of fixed sizes that cannot be scaled to the line's size;
// choose a font of outlines with --font", the first kMostNamed and how many more.
std::string FixedSizeText(const std::vector<uint32_t>& codes, const std::string& family) {
  std::vector<std::string> named;
  for (size_t i = 0; i < codes.size() && i < kMostNamed; ++i) named.push_back(Code(codes[i]));
  if (codes.size() > kMostNamed)
    named.push_back(std::to_string(codes.size() - kMostNamed) + " more");
  std::string said;
  for (size_t i = 0; i < named.size(); ++i)
    said += (i == 0 ? "" : i + 1 == named.size() ? " and " : ", ") + named[i];
  return std::string(codes.size() == 1 ? "the character " : "the characters ") + said +
         (codes.size() == 1 ? " is" : " are") + " only in " + family +
         ", a font of bitmaps of fixed sizes that cannot be scaled to the line's size; choose a "
         "font of outlines with --font";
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
    for (const auto& [file, face] : colourFaces_) cairo_font_face_destroy(face);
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
    // A font of bitmaps without colour would be drawn at its bitmaps' own size, whatever the
    // line's: refused, naming what only it has.
    std::vector<uint32_t> fixed;
    std::string fixedFamily;
    for (PangoLayoutRun* run : Runs())
      if (DrawingOf(run->item->analysis.font) == Drawing::Fixed) {
        fixedFamily = Family(pango_fc_font_get_pattern(PANGO_FC_FONT(run->item->analysis.font)));
        const char* p = text_.c_str() + run->item->offset;
        const char* end = p + run->item->length;
        while (p < end)
          if (const uint32_t code = NextCode(p);
              !g_unichar_isspace(code) &&
              std::find(fixed.begin(), fixed.end(), code) == fixed.end())
            fixed.push_back(code);
      }
    if (!fixed.empty()) {
      error = FixedSizeText(fixed, fixedFamily);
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
    // Run by run, as Pango's own drawing of the layout goes, the layout's top where its
    // baseline falls on the pen's: letters by FreeType into the coverage, colour glyphs by
    // cairo into the colour.
    PangoLayoutIter* it = pango_layout_get_iter(layout_);
    const int top = pen.baseline * PANGO_SCALE - baseline_;
    do {
      PangoLayoutRun* run = pango_layout_iter_get_run_readonly(it);
      if (run == nullptr) continue;
      PangoRectangle logical;
      pango_layout_iter_get_run_extents(it, nullptr, &logical);
      const int x = pen.x * PANGO_SCALE + logical.x;
      const int y = top + pango_layout_iter_get_baseline(it);
      if (DrawingOf(run->item->analysis.font) == Drawing::Colour)
        DrawColour(run, x, y, line);
      else
        pango_ft2_render_transformed(&bitmap, nullptr, run->item->analysis.font, run->glyphs, x, y);
    } while (pango_layout_iter_next_run(it));
    pango_layout_iter_free(it);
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
  // The runs of the line last measured.
  std::vector<PangoLayoutRun*> Runs() {
    std::vector<PangoLayoutRun*> runs;
    PangoLayoutIter* it = pango_layout_get_iter(layout_);
    do {
      if (PangoLayoutRun* run = pango_layout_iter_get_run_readonly(it)) runs.push_back(run);
    } while (pango_layout_iter_next_run(it));
    pango_layout_iter_free(it);
    return runs;
  }

  // The glyphs of a run in a colour font, their origin at (x, y) in Pango's units from the
  // band's corner, drawn by cairo in their own colours at the run's size into `line.colour`.
  void DrawColour(PangoLayoutRun* run, int x, int y, SetLine& line) {
    constexpr int32_t kW = show::kCaptionWidth, kH = show::kCaptionHeight;
    if (line.colour.width == 0) {
      line.colour = Picture(kW, kH);
      std::fill(line.colour.pixels.begin(), line.colour.pixels.end(), 0);
    }
    PangoFont* font = run->item->analysis.font;
    FcPattern* pattern = pango_fc_font_get_pattern(PANGO_FC_FONT(font));
    // The size of the font's bitmaps, and the scale that fontconfig sets on them to bring them
    // to the size asked for (its matrix, with y going up), which Pango laid the glyphs out by.
    double px = 0;
    FcPatternGetDouble(pattern, FC_PIXEL_SIZE, 0, &px);
    cairo_matrix_t scale;
    FcMatrix* m = nullptr;
    if (FcPatternGetMatrix(pattern, FC_MATRIX, 0, &m) == FcResultMatch && m != nullptr)
      cairo_matrix_init(&scale, m->xx, -m->yx, -m->xy, m->yy, 0, 0);
    else
      cairo_matrix_init_identity(&scale);
    cairo_matrix_scale(&scale, px, px);
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(line.colour.pixels.data(), CAIRO_FORMAT_ARGB32, kW, kH,
                                            cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, kW));
    cairo_t* cr = cairo_create(surface);
    cairo_set_font_face(cr, ColourFace(pattern));
    cairo_set_font_matrix(cr, &scale);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    std::vector<cairo_glyph_t> glyphs;
    int advance = 0;
    for (int i = 0; i < run->glyphs->num_glyphs; ++i) {
      const PangoGlyphInfo& g = run->glyphs->glyphs[i];
      if (g.glyph != PANGO_GLYPH_EMPTY && (g.glyph & PANGO_GLYPH_UNKNOWN_FLAG) == 0)
        glyphs.push_back({g.glyph, double(x + advance + g.geometry.x_offset) / PANGO_SCALE,
                          double(y + g.geometry.y_offset) / PANGO_SCALE});
      advance += g.geometry.width;
    }
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
  }

  // Cairo's face of the font file a pattern names, opened once by FreeType of this setter's own
  // with its colour bitmaps, which cairo then scales to any size.
  cairo_font_face_t* ColourFace(FcPattern* pattern) {
    FcChar8* file = nullptr;
    int index = 0;
    FcPatternGetString(pattern, FC_FILE, 0, &file);
    FcPatternGetInteger(pattern, FC_INDEX, 0, &index);
    const std::string path = file != nullptr ? reinterpret_cast<const char*>(file) : "";
    auto& face = colourFaces_[{path, index}];
    if (face != nullptr) return face;
    static FT_Library library = [] {
      FT_Library made = nullptr;
      FT_Init_FreeType(&made);
      return made;
    }();
    FT_Face ft = nullptr;
    if (library == nullptr || FT_New_Face(library, path.c_str(), index, &ft) != 0)
      return face =
                 cairo_toy_font_face_create("", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    face = cairo_ft_font_face_create_for_ft_face(ft, FT_LOAD_COLOR);
    static cairo_user_data_key_t key;
    cairo_font_face_set_user_data(face, &key, ft, [](void* f) { FT_Done_Face(FT_Face(f)); });
    return face;
  }

  PangoFontDescription* description_;
  std::map<std::pair<std::string, int>, cairo_font_face_t*> colourFaces_;
  std::string name_;
  PangoFontMap* map_;
  PangoContext* context_;
  PangoLayout* layout_;
  std::string text_;  // the line last measured
  int baseline_ = 0;  // its baseline below the layout's top, in Pango's units
};

// What the text libraries may take of the address space as they start and set ten lines, with
// room to spare: fontconfig's configuration and caches, Pango's threads and their stacks, the
// font files FreeType maps (a colour emoji font among them), cairo's surfaces. Memory they
// cannot have ends the process inside them (GLib aborts when a thread cannot be made; fontconfig
// reads through a pointer it did not check, or leaves a font out, which would be said as a
// character no font has), so it is made sure of first, while nothing else takes any.
constexpr size_t kTextLibrariesMemory = size_t{96} << 20;

// Memory that cannot be had is thrown as any other: the tool's one line says what it was doing.
void MakeSureOfMemory(size_t bytes) {
  void* room = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (room == MAP_FAILED) throw std::bad_alloc();
  munmap(room, bytes);
}

}  // namespace

std::unique_ptr<TextSetter> TextSetter::Open(const std::string& font, std::string& error) {
  MakeSureOfMemory(kTextLibrariesMemory);
  if (!FcInit()) {
    error = "fontconfig cannot start";
    return nullptr;
  }
  FcConfig* config = FcConfigGetCurrent();
  FcPattern* wanted = nullptr;
  std::error_code ec;
  // Any name that is there is a path, whatever it holds: a FIFO or a folder is refused as such
  // rather than looked up as the name of a font.
  const bool file = font.find('/') != std::string::npos ||
                    std::filesystem::exists(std::filesystem::symlink_status(font, ec));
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
    FcBool outline = FcTrue;
    if (FcPatternGetBool(face, FC_OUTLINE, 0, &outline) == FcResultMatch && !outline &&
        !PatternSays(face, FC_COLOR)) {
      error = "--font " + font + ": " + FullName(face) +
              " is a font of bitmaps of fixed sizes, which cannot be scaled to the line's size; "
              "choose a font of outlines";
      FcPatternDestroy(face);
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
