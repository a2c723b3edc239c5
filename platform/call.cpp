// The bookkeeping every platform call shares: a failure's reason, and the trace text of each
// kind of argument.
#include "platform/call.h"

#include <cstdarg>
#include <cstdio>

#include "platform/ddraw.h"

namespace call {

namespace {
// The space goes in front of each word, so arguments can be appended one after another behind the
// operation's name with no separator logic and no space left at the end.
void Word(std::string& line, const std::string& text) {
  line += ' ';
  line += text;
}

// Each text is made in one formatting step: building it from string concatenations trips a
// false overlap warning of GCC 12's -Wrestrict at -O3.
[[gnu::format(printf, 1, 2)]] std::string Format(const char* format, ...) {
  // The buffer bounds each text: a longer one would be cut at 159 characters rather than written
  // past the end. The longest format here, the surface description, stays under 80 even with every
  // number at its widest.
  char text[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}
}  // namespace

std::string HexText(uint32_t value) {
  return Format("0x%X", value);
}

std::string RectText(const RECT& r) {
  return Format("(%d,%d,%d,%d)", static_cast<int>(r.left), static_cast<int>(r.top),
                static_cast<int>(r.right), static_cast<int>(r.bottom));
}

// Returns the status it was given, so a body can record the reason and leave in one statement. The
// new failure replaces the one before it, and a call that succeeds does not clear it: read it
// right after a negative status.
HRESULT Fail(Op op, HRESULT status, std::string reason) {
  Session::Current().lastFailure = Failure{std::string(OpName(op)), status, std::move(reason)};
  return status;
}

void Append(std::string& line, int32_t value) {
  Word(line, std::to_string(value));
}
void Append(std::string& line, uint32_t value) {
  Word(line, std::to_string(value));
}
void Append(std::string& line, Hex value) {
  Word(line, HexText(value.value));
}
void Append(std::string& line, Quoted value) {
  line += " \"";
  line += value.text;
  line += '"';
}
void Append(std::string& line, const DirectDrawSurface7* surface) {
  Word(line, surface == nullptr ? std::string("none") : Format("surface#%d", surface->Id()));
}
// Holds a reference to the caller's pointer, so it shows what the body stored there. A null one
// adds nothing, where a null surface argument is written as "none".
void Append(std::string& line, Made made) {
  if (made.surface != nullptr) Append(line, static_cast<const DirectDrawSurface7*>(made.surface));
}
void Append(std::string& line, const RECT& r) {
  Word(line, RectText(r));
}
void Append(std::string& line, const DDSCAPS2& c) {
  Word(line, Format("{0x%X 0x%X 0x%X 0x%X}", c.dwCaps, c.dwCaps2, c.dwCaps3, c.dwCaps4));
}
void Append(std::string& line, const DDCOLORKEY& key) {
  Word(line, Format("{0x%X 0x%X}", key.dwColorSpaceLowValue, key.dwColorSpaceHighValue));
}
void Append(std::string& line, const DDSURFACEDESC2& d) {
  Word(line, Format("{flags 0x%X caps 0x%X size %ux%u back %u}", d.dwFlags, d.ddsCaps.dwCaps,
                    d.dwWidth, d.dwHeight, d.dwBackBufferCount));
}

// Keeps the low 32 bits. A negative status widened to 64 bits therefore prints as 0x88760005, not
// with eight leading F digits.
std::string StatusText(int64_t result) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<uint32_t>(result));
  return text;
}

}  // namespace call
