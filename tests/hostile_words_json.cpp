// The hostile words files of tests/hostile_words.h as JSON, for the page's tests to run through
// the page's readers: each file's bytes in base64, its one refusal, or the lines it is read as.
#include <cstdio>
#include <iostream>
#include <string>

#include "tests/hostile_words.h"

namespace {

std::string Base64(const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t n = static_cast<uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 2]);
    text += kDigits[n >> 18 & 63];
    text += kDigits[n >> 12 & 63];
    text += i + 1 < bytes.size() ? kDigits[n >> 6 & 63] : '=';
    text += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
  }
  return text;
}

// A JSON string of valid UTF-8 text: its quotes, backslashes and control characters escaped.
std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (static_cast<uint8_t>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      quoted += escape;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

}  // namespace

int main() {
  std::string json = "[\n";
  for (const expected::HostileWords& c : expected::HostileWordsFiles()) {
    std::string lines;
    for (const std::string& line : c.lines) lines += (lines.empty() ? "" : ", ") + Quoted(line);
    json += std::string(json.size() > 2 ? ",\n" : "") + "{\"name\": " + Quoted(c.name) +
            ", \"refusal\": " + Quoted(c.refusal) + ", \"lines\": [" + lines + "], \"bytes\": \"" +
            Base64(c.bytes) + "\"}";
  }
  std::cout << json << "\n]\n";
  return std::cout ? 0 : 1;
}
