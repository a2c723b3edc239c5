// The scripts whose letters the default font lacks, as ranges of code points in order, each with
// the Debian package that has them: Noto's core set for most living scripts, its CJK set for
// Chinese, Japanese and Korean, and its colour emoji. A range of Unicode's blocks, not its
// Scripts.txt character by character: a hint needs the block, not every assignment in it.
#include "make/font_hint.h"

#include <algorithm>
#include <cstdio>

namespace make {

namespace {

// The three packages a hint can name. The text goes into the message as it stands, and
// MissingCharactersText compares it to name a package once however many characters need it.
constexpr const char* kCore = "fonts-noto-core";
constexpr const char* kCjk = "fonts-noto-cjk";
constexpr const char* kEmoji = "fonts-noto-color-emoji";

// Both ends are inside the range. A script whose letters lie in several blocks, such as Arabic or
// Han, has a row for each.
struct Block {
  uint32_t first, last;
  const char* script;
  const char* package;
};

// The ranges don't overlap, so at most one row matches a code. Codes in the gaps, such as U+0860,
// get no hint.
constexpr Block kBlocks[] = {
    {0x0370, 0x03FF, "Greek", kCore},
    {0x0400, 0x052F, "Cyrillic", kCore},
    {0x0530, 0x058F, "Armenian", kCore},
    {0x0590, 0x05FF, "Hebrew", kCore},
    {0x0600, 0x06FF, "Arabic", kCore},
    {0x0700, 0x074F, "Syriac", kCore},
    {0x0750, 0x077F, "Arabic", kCore},
    {0x0780, 0x07BF, "Thaana", kCore},
    {0x07C0, 0x07FF, "N'Ko", kCore},
    {0x08A0, 0x08FF, "Arabic", kCore},
    {0x0900, 0x097F, "Devanagari", kCore},
    {0x0980, 0x09FF, "Bengali", kCore},
    {0x0A00, 0x0A7F, "Gurmukhi", kCore},
    {0x0A80, 0x0AFF, "Gujarati", kCore},
    {0x0B00, 0x0B7F, "Oriya", kCore},
    {0x0B80, 0x0BFF, "Tamil", kCore},
    {0x0C00, 0x0C7F, "Telugu", kCore},
    {0x0C80, 0x0CFF, "Kannada", kCore},
    {0x0D00, 0x0D7F, "Malayalam", kCore},
    {0x0D80, 0x0DFF, "Sinhala", kCore},
    {0x0E00, 0x0E7F, "Thai", kCore},
    {0x0E80, 0x0EFF, "Lao", kCore},
    {0x0F00, 0x0FFF, "Tibetan", kCore},
    {0x1000, 0x109F, "Myanmar", kCore},
    {0x10A0, 0x10FF, "Georgian", kCore},
    {0x1100, 0x11FF, "Hangul", kCjk},
    {0x1200, 0x139F, "Ethiopic", kCore},
    {0x13A0, 0x13FF, "Cherokee", kCore},
    {0x1400, 0x167F, "Canadian Aboriginal", kCore},
    {0x1780, 0x17FF, "Khmer", kCore},
    {0x1800, 0x18AF, "Mongolian", kCore},
    {0x1CD0, 0x1CFF, "Devanagari", kCore},
    {0x2E80, 0x2FDF, "Han", kCjk},
    {0x3000, 0x303F, "CJK punctuation", kCjk},
    {0x3040, 0x309F, "Hiragana", kCjk},
    {0x30A0, 0x30FF, "Katakana", kCjk},
    {0x3100, 0x312F, "Bopomofo", kCjk},
    {0x3130, 0x318F, "Hangul", kCjk},
    {0x31F0, 0x31FF, "Katakana", kCjk},
    {0x3400, 0x4DBF, "Han", kCjk},
    {0x4E00, 0x9FFF, "Han", kCjk},
    {0xA8E0, 0xA8FF, "Devanagari", kCore},
    {0xA960, 0xA97F, "Hangul", kCjk},
    {0xAC00, 0xD7FF, "Hangul", kCjk},
    {0xF900, 0xFAFF, "Han", kCjk},
    {0xFF00, 0xFFEF, "CJK full-width forms", kCjk},
    {0x1F000, 0x1F0FF, "emoji", kEmoji},
    {0x1F1E6, 0x1F1FF, "emoji", kEmoji},
    {0x1F300, 0x1F64F, "emoji", kEmoji},
    {0x1F680, 0x1F6FF, "emoji", kEmoji},
    {0x1F900, 0x1FAFF, "emoji", kEmoji},
    {0x20000, 0x3134F, "Han", kCjk},
};

}  // namespace

FontHint FontHintFor(uint32_t code) {
  // A plain scan is enough, as it runs only when a message about missing characters is being put
  // together.
  for (const Block& b : kBlocks)
    if (code >= b.first && code <= b.last) return {b.script, b.package};
  // An empty script and package mean no hint; both callers test for that before adding brackets or
  // install advice.
  return {};
}

namespace {

// At least four hex digits, more where needed: 0x5D0 gives "U+05D0", 0x1F600 gives "U+1F600". Even
// eight digits with "U+" and the closing null take 11 of the 16 bytes.
std::string Code(uint32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", code);
  return text;
}

// "a", "a and b", "a, b and c".
std::string Listed(const std::vector<std::string>& items) {
  std::string said;
  // The first item is tested before the last, so a lone item gets no "and" before it.
  for (size_t i = 0; i < items.size(); ++i)
    said += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
  return said;
}

}  // namespace

// For 0x05D0: "U+05D0 (Hebrew); install fonts-noto-core". For a code in no block, the number
// alone.
std::string MissingCharacterText(uint32_t code) {
  const FontHint hint = FontHintFor(code);
  if (hint.script.empty()) return Code(code);
  return Code(code) + " (" + hint.script + "); install " + hint.package;
}

// BrowserTextFace::Measure calls this only with at least one code.
std::string MissingCharactersText(const std::vector<uint32_t>& codes) {
  if (codes.size() == 1)
    return "no installed font has the character " + MissingCharacterText(codes[0]);
  std::vector<std::string> named, packages;
  // Runs over every code, not just those named, so that the packages for the unnamed ones are
  // still listed.
  for (size_t i = 0; i < codes.size(); ++i) {
    const FontHint hint = FontHintFor(codes[i]);
    if (i < kMostNamed)
      named.push_back(Code(codes[i]) + (hint.script.empty() ? "" : " (" + hint.script + ")"));
    // Keeps the order in which packages are first needed.
    if (!hint.package.empty() &&
        std::find(packages.begin(), packages.end(), hint.package) == packages.end())
      packages.push_back(hint.package);
  }
  // Added as the last item, so Listed joins it with "and": three codes over the limit end the list
  // in "and 3 more".
  if (codes.size() > kMostNamed)
    named.push_back(std::to_string(codes.size() - kMostNamed) + " more");
  return "no installed font has the characters " + Listed(named) +
         (packages.empty() ? "" : "; install " + Listed(packages));
}

}  // namespace make
