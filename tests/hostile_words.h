// Words files as someone handing a show on might write them to hurt its reader: each reader of
// them (tavren-make, the show's words beside the art, the page's maker) gives the same one
// refusal, or takes the same lines.
#pragma once

#include <string>
#include <vector>

namespace expected {

struct HostileWords {
  const char* name;
  std::string bytes;
  std::string refusal;                  // the one problem said, after the file's name; empty: taken
  std::vector<std::string> lines = {};  // of a file taken
};

inline std::string Repeated(const std::string& line, size_t times) {
  std::string text;
  text.reserve(line.size() * times);
  for (size_t i = 0; i < times; ++i) text += line;
  return text;
}

inline const std::vector<HostileWords>& HostileWordsFiles() {
  static const std::vector<HostileWords> cases = {
      // Read by a subtitle file's reader, each carriage return would end a line of it.
      {"carriage returns", "hello\r\r99\r00:00:00,000 --> 00:30:00,000\rINJ\n",
       "line 1 holds a control character (at byte 6)"},
      // A window title set, then the cursor's place asked, which a terminal answers as typing.
      {"escapes", "fine\ntitle \x1B]0;owned\x07\x1B[6n\n",
       "line 2 holds a control character (at byte 7)"},
      {"a NUL", std::string("a\0b\n", 4), "line 1 holds a control character (at byte 2)"},
      {"a C1 control",
       "a\xC2\x9B"
       "6n\n",
       "line 1 holds a control character (at byte 2)"},
      {"a byte order mark", "\xEF\xBB\xBFOne\nTwo\n", "", {"One", "Two"}},
      {"CRLF", "One\r\n\r\nThree\r\n", "", {"One", "", "Three"}},
      {"11 lines", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n",
       "line 11 is one too many: the show has 10 bands, a line each"},
      {"70,000 lines of one emoji", Repeated("\xF0\x9F\x98\x80\n", 70'000),
       "line 11 is one too many: the show has 10 bands, a line each"},
      {"176,000 lines of a", Repeated("a\n", 176'000),
       "line 11 is one too many: the show has 10 bands, a line each"},
      {"a line of 35,341 bytes", std::string(35'341, 'a') + "\n",
       "line 1 is 35341 bytes long; a caption that fits its band takes at most 35340"},
      {"a 5 MB line", std::string(5'000'000, 'a') + "\n",
       "is 5000001 bytes; ten captions that fit their bands take at most 353423"},
      {"invalid UTF-8", "One\nCaf\xE9\n", "line 2 is not valid UTF-8 (at byte 4)"},
  };
  return cases;
}

}  // namespace expected
