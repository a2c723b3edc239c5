// Where to get a font for a character that no installed font has: its script, and a Debian
// package of fonts that covers it, from a small table of the tool's own. The tool only says it;
// installing is the user's to do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace make {

struct FontHint {
  std::string script;   // "Devanagari", "Han", "emoji"; empty where the table has nothing
  std::string package;  // "fonts-noto-core"
};

// The hint for code point `code`; both parts empty for one the table does not know.
FontHint FontHintFor(uint32_t code);

// What is said of a character no installed font has: "U+0915 (Devanagari); install
// fonts-noto-core", or "U+E000" alone where the table has nothing.
std::string MissingCharacterText(uint32_t code);

// What is said of the characters of a line that no installed font has, each named once, in
// order: "no installed font has the character U+0915 (Devanagari); install fonts-noto-core", or
// for several "no installed font has the characters U+0915 (Devanagari) and U+D55C (Hangul);
// install fonts-noto-core and fonts-noto-cjk", the first kMostNamed of them and how many more.
constexpr size_t kMostNamed = 3;
std::string MissingCharactersText(const std::vector<uint32_t>& codes);

}  // namespace make
