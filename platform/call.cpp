// The bookkeeping every platform call shares: a failure's reason, and the trace text of each
// kind of argument.
#include "platform/call.h"

#include <cstdio>

#include "platform/ddraw.h"

namespace call {

namespace {
void Word(std::string& line, const std::string& text) {
  line += ' ';
  line += text;
}
}  // namespace

std::string HexText(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

std::string RectText(const RECT& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
         std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
}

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
  Word(line, "\"" + value.text + "\"");
}
void Append(std::string& line, const DirectDrawSurface7* surface) {
  Word(line, surface == nullptr ? "none" : "surface#" + std::to_string(surface->Id()));
}
void Append(std::string& line, Made made) {
  if (made.surface != nullptr) Append(line, static_cast<const DirectDrawSurface7*>(made.surface));
}
void Append(std::string& line, const RECT& r) {
  Word(line, RectText(r));
}
void Append(std::string& line, const DDSCAPS2& c) {
  Word(line, "{" + HexText(c.dwCaps) + " " + HexText(c.dwCaps2) + " " + HexText(c.dwCaps3) + " " +
                 HexText(c.dwCaps4) + "}");
}
void Append(std::string& line, const DDCOLORKEY& key) {
  Word(line,
       "{" + HexText(key.dwColorSpaceLowValue) + " " + HexText(key.dwColorSpaceHighValue) + "}");
}
void Append(std::string& line, const DDSURFACEDESC2& d) {
  Word(line, "{flags " + HexText(d.dwFlags) + " caps " + HexText(d.ddsCaps.dwCaps) + " size " +
                 std::to_string(d.dwWidth) + "x" + std::to_string(d.dwHeight) + " back " +
                 std::to_string(d.dwBackBufferCount) + "}");
}

std::string StatusText(int64_t result) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<uint32_t>(result));
  return text;
}

}  // namespace call
