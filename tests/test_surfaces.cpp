// The display layer on its own: display state, surfaces and strides, blits with and without the
// colour key, locks and the byte view, the flip chain, and what misuse of them returns.
#include <cstring>

#include "tests/platform_fixture.h"
#include "tests/show_fixture.h"

namespace {

using namespace expected;

// The calls run in the order the layer demands: a mode is refused until an exclusive level is
// held, and the level is refused for a window handle other than the main window's. Taking the
// display and giving it back then follow as one round trip.
TEST_F(PlatformTest, ExclusiveLevelNeedsFormsWindowAndComesBeforeTheMode) {
  EXPECT_EQ(dd->SetDisplayMode(kScreenW, kScreenH, kScreenBits, 0, 0), DDERR_NOEXCLUSIVEMODE);
  EXPECT_EQ(dd->SetCooperativeLevel(Session::kMainWindowHandle + 1, 0x53), DDERR_INVALIDPARAMS);
  EXPECT_NE(LastReason().find("not the main window's"), std::string::npos);
  // The refused call must leave the level untouched, so a failed attempt cannot count as exclusive
  // for a later SetDisplayMode.
  EXPECT_EQ(session.display.cooperativeLevel, DDSCL_NORMAL);
  TakeDisplay();
  EXPECT_EQ(session.display.cooperativeLevel, 0x53u);
  EXPECT_TRUE(session.display.modeSet);
  EXPECT_TRUE(backend.fullScreen);
  // The exclusive level is held by now, so this refusal comes from the mode itself and not from
  // the missing level that stopped the first call.
  EXPECT_EQ(dd->SetDisplayMode(800, 600, 32, 0, 0), DDERR_UNSUPPORTEDMODE);
  // The mode is restored before the level is lowered, the same order in which the show ends.
  EXPECT_EQ(dd->RestoreDisplayMode(), DD_OK);
  EXPECT_FALSE(backend.fullScreen);
  EXPECT_EQ(dd->SetCooperativeLevel(Session::kMainWindowHandle, DDSCL_NORMAL), DD_OK);
  EXPECT_EQ(session.display.cooperativeLevel, DDSCL_NORMAL);
}

// A row of 285 pixels takes 4 * 285 = 1140 bytes, and the pitch has to be strictly larger. Code
// that steps from row to row by width * 4 would therefore read padding as pixels and drift further
// with each row; it must step by lPitch.
TEST_F(PlatformTest, OffscreenRowsAreWiderThanTheirPixels) {
  DirectDrawSurface7* strip = Offscreen(285, 30);
  DDSURFACEDESC2 desc{};
  ASSERT_EQ(strip->GetSurfaceDesc(desc), DD_OK);
  EXPECT_EQ(desc.dwWidth, 285u);
  EXPECT_EQ(desc.dwHeight, 30u);
  EXPECT_GT(desc.lPitch, 4 * 285);
  EXPECT_EQ(desc.ddpfPixelFormat.dwRGBBitCount, 32u);
  EXPECT_EQ(desc.ddsCaps.dwCaps, DDSCAPS_OFFSCREENPLAIN);
}

TEST_F(PlatformTest, FlipChainNeedsTheModeAndGivesItsBackBuffer) {
  DDSURFACEDESC2 desc = ChainDesc();
  DirectDrawSurface7* primary = nullptr;
  // The same description succeeds below once the display is taken, so it is the missing exclusive
  // mode that is refused here and not the description.
  EXPECT_EQ(dd->CreateSurface(desc, &primary), DDERR_NOEXCLUSIVEMODE);
  TakeDisplay();
  ASSERT_EQ(dd->CreateSurface(desc, &primary), DD_OK);
  DDSCAPS2 caps{};
  DirectDrawSurface7* back = nullptr;
  // Capabilities that ask for nothing match nothing: the back buffer is not handed out as a
  // default, and the caller has to name DDSCAPS_BACKBUFFER.
  EXPECT_EQ(primary->GetAttachedSurface(caps, &back), DDERR_NOTFOUND);
  caps.dwCaps = DDSCAPS_BACKBUFFER;
  ASSERT_EQ(primary->GetAttachedSurface(caps, &back), DD_OK);
  EXPECT_EQ(back->Width(), kScreenW);
  EXPECT_GT(back->Stride(), 4 * kScreenW);

  // The page drawn is the page presented; then the two pages trade places, so the next
  // drawing starts on the page shown before, and the visible page holds the one just shown.
  SetPixel(back, 5, 7, 0xFF112233);
  // The surface pointers stay valid across a flip while the pages behind them swap: `primary` now
  // reads the page just drawn, and `back` reads the one visible before, which nothing has drawn on
  // yet.
  ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  EXPECT_EQ(PixelAt(primary, 5, 7), 0xFF112233u);
  EXPECT_EQ(PixelAt(back, 5, 7), 0u);
  SetPixel(back, 6, 7, 0x01445566);
  ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  // After the second flip `back` is on the first page again, with its old pixel still there. A
  // flip neither clears nor copies, so a frame has to be redrawn in full or it shows remains from
  // two frames ago.
  EXPECT_EQ(PixelAt(back, 5, 7), 0xFF112233u);
  ASSERT_EQ(backend.pages.size(), 2u);
  // Reads a presented page as the backend keeps it: rows packed without padding, unlike the
  // surfaces. Pixel (5, 7) starts at byte (7 * 640 + 5) * 4 = 17940. Bytes run blue, green, red,
  // byte 3, and the last is widened to unsigned before the shift because 0xFF << 24 does not fit a
  // signed int.
  const auto pixel = [&](size_t page, int32_t x, int32_t y) {
    const uint8_t* p = &backend.pages[page][(static_cast<size_t>(y) * kScreenW + x) * 4];
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
  };
  EXPECT_EQ(pixel(0, 5, 7), 0xFF112233u);
  EXPECT_EQ(pixel(0, 6, 7), 0u);
  // The second page lacks the first pixel because it was drawn on the other buffer. Page 0
  // likewise lacks the second pixel, which shows that the backend's record of a page is not
  // altered by later drawing.
  EXPECT_EQ(pixel(1, 5, 7), 0u);
  EXPECT_EQ(pixel(1, 6, 7), 0x01445566u);
  // Only the head of the chain flips; the back buffer is refused although it belongs to the same
  // chain.
  EXPECT_EQ(back->Flip(nullptr, DDFLIP_WAIT), DDERR_NOTFLIPPABLE);
}

TEST_F(PlatformTest, BltFastCopiesUnscaledThroughTheStrides) {
  DirectDrawSurface7* source = Offscreen(10, 6);
  DirectDrawSurface7* target = Offscreen(20, 12);
  // Each source pixel gets its own value, none of them zero, so a shifted copy shows and so does a
  // pixel left unwritten. Pixel (3, 2) is 0x03000207; x sits in byte 3, which makes the copy of
  // that byte part of the check.
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 10; ++x) SetPixel(source, x, y, 0x01000000u * x + 0x100u * y + 7);
  // Right and bottom are excluded, so the rectangle is 5 wide and 3 high and lands on columns 4 to
  // 8 and rows 5 to 7.
  ASSERT_EQ(target->BltFast(4, 5, source, RECT{2, 1, 7, 4}, DDBLTFAST_WAIT), DD_OK);
  for (int32_t y = 0; y < 12; ++y)
    for (int32_t x = 0; x < 20; ++x) {
      const bool inside = x >= 4 && x < 9 && y >= 5 && y < 8;
      // The offsets undo the move: target (4, 5) comes from source (2, 1). Outside the rectangle
      // the target must still hold the zeros it was created with.
      const uint32_t expected = inside ? PixelAt(source, x - 2, y - 4) : 0;
      EXPECT_EQ(PixelAt(target, x, y), expected) << x << "," << y;
    }
}

// A copy within one surface whose rectangles overlap gives every pixel the value it had before
// the copy, whichever way it moves: the rows are read as they were, never as already written.
struct SelfCopy {
  const char* name;
  // The destination's top left corner, not the distance moved: "Down" goes to (1, 2) from (1, 0),
  // so it moves by 0 and 2.
  int32_t dx, dy;
  RECT from;
};

// GoogleTest finds this by argument lookup and prints the case's name in its messages; without it
// the parameter would be shown as raw bytes.
void PrintTo(const SelfCopy& c, std::ostream* out) {
  *out << c.name;
}

class OverlappingCopy : public PlatformTest, public ::testing::WithParamInterface<SelfCopy> {};

TEST_P(OverlappingCopy, TakesTheSourceAsItWasBeforeTheCopy) {
  const SelfCopy& c = GetParam();
  DirectDrawSurface7* s = Offscreen(8, 8);
  // Each pixel its own value, so a pixel read after it was overwritten shows.
  const auto original = [](int32_t x, int32_t y) { return 0x01000000u + 0x100u * y + x; };
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) SetPixel(s, x, y, original(x, y));
  // Source and target are the same surface, which is what makes the order of copying matter.
  ASSERT_EQ(s->BltFast(c.dx, c.dy, s, c.from, DDBLTFAST_WAIT), DD_OK);
  const int32_t w = c.from.right - c.from.left, h = c.from.bottom - c.from.top;
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) {
      const bool inside = x >= c.dx && x < c.dx + w && y >= c.dy && y < c.dy + h;
      // For "Down", pixel (1, 4) must become the original of (1, 2), 0x01000201. A plain top to
      // bottom copy would have overwritten row 2 with row 0 by then and would give 0x01000001.
      const uint32_t expected =
          inside ? original(x - c.dx + c.from.left, y - c.dy + c.from.top) : original(x, y);
      EXPECT_EQ(PixelAt(s, x, y), expected) << c.name << " at " << x << "," << y;
    }
}

// "Down" and "Up" overlap in whole rows and so test the order of rows; "Right" and "Left" stay on
// their rows, shifted by 3 of 5 columns, and test the order within a row. The names become part of
// the test names, so they must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Moves, OverlappingCopy,
                         ::testing::Values(SelfCopy{"Down", 1, 2, RECT{1, 0, 6, 5}},
                                           SelfCopy{"Up", 2, 0, RECT{2, 3, 7, 8}},
                                           SelfCopy{"Right", 3, 1, RECT{0, 1, 5, 4}},
                                           SelfCopy{"Left", 0, 4, RECT{3, 4, 8, 7}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlatformTest, SourceColourKeySkipsMatchingPixelsWhateverTheirByte3) {
  DirectDrawSurface7* sheet = Offscreen(4, 1);
  DirectDrawSurface7* strip = Offscreen(4, 1);
  SetPixel(sheet, 0, 0, 0x00FFFFFF);  // key colour, byte 3 zero
  SetPixel(sheet, 1, 0, 0x7FFFFFFF);  // key colour, byte 3 set: still keyed
  SetPixel(sheet, 2, 0, 0xFFFFFFFE);  // nearly white: copied
  SetPixel(sheet, 3, 0, 0xFF102030);
  // A fill that occurs nowhere in the sheet, so a skipped pixel can be told from a copied one.
  for (int32_t x = 0; x < 4; ++x) SetPixel(strip, x, 0, 0xAA445566);
  // 0x11 asks for a keyed blit. The key belongs to the source surface, and with none set there the
  // call fails instead of falling back to a plain copy.
  EXPECT_EQ(strip->BltFast(0, 0, sheet, RECT{0, 0, 4, 1}, 0x11), DDERR_NOCOLORKEY);
  // Low and high are equal, so the range is the single colour white.
  ASSERT_EQ(sheet->SetColorKey(DDCKEY_SRCBLT, DDCOLORKEY{0xFFFFFF, 0xFFFFFF}), DD_OK);
  ASSERT_EQ(strip->BltFast(0, 0, sheet, RECT{0, 0, 4, 1}, 0x11), DD_OK);
  EXPECT_EQ(PixelAt(strip, 0, 0), 0xAA445566u);
  EXPECT_EQ(PixelAt(strip, 1, 0), 0xAA445566u);
  EXPECT_EQ(PixelAt(strip, 2, 0), 0xFFFFFFFEu);
  EXPECT_EQ(PixelAt(strip, 3, 0), 0xFF102030u);
  // Without the flag the key is not used.
  ASSERT_EQ(strip->BltFast(0, 0, sheet, RECT{0, 0, 4, 1}, DDBLTFAST_WAIT), DD_OK);
  EXPECT_EQ(PixelAt(strip, 0, 0), 0x00FFFFFFu);
}

// A key with low below high covers, in each colour byte on its own, every value from low to
// high; byte 3 of the key and of the pixel plays no part.
struct KeyCase {
  const char* name;
  uint32_t pixel;  // 0xAARRGGBB
  // True where the blit must skip the pixel and leave the target's own.
  bool keyed;
};

class ColourKeyRange : public PlatformTest, public ::testing::WithParamInterface<KeyCase> {};

// The low key has byte 3 at 0xFF and the high key has it at 0. Comparing whole 32-bit values would
// make the range empty and key nothing, so the cases marked as keyed fail unless byte 3 is masked
// out.
TEST_P(ColourKeyRange, CoversEachChannelFromLowToHigh) {
  DirectDrawSurface7* sheet = Offscreen(1, 1);
  DirectDrawSurface7* strip = Offscreen(1, 1);
  // Blue 0x10 to 0x20, green 0x30 to 0x40, red 0x50 to 0x60.
  ASSERT_EQ(sheet->SetColorKey(DDCKEY_SRCBLT, DDCOLORKEY{0xFF503010, 0x00604020}), DD_OK);
  SetPixel(sheet, 0, 0, GetParam().pixel);
  SetPixel(strip, 0, 0, 0xAA000000);
  ASSERT_EQ(strip->BltFast(0, 0, sheet, RECT{0, 0, 1, 1}, 0x11), DD_OK);
  // The target's 0xAA000000 equals none of the case pixels, so the result tells a skip from a
  // copy. A copied pixel arrives with its own byte 3.
  EXPECT_EQ(PixelAt(strip, 0, 0), GetParam().keyed ? 0xAA000000u : GetParam().pixel);
}

// Each miss puts one channel a single step outside its range while the other two are inside.
// "BlueAboveHigh" and "GreenAboveHigh" still lie between the two keys as whole numbers: 0x00503021
// is above 0x00503010 and below 0x00604020, yet it must be copied because blue 0x21 exceeds 0x20.
INSTANTIATE_TEST_SUITE_P(Edges, ColourKeyRange,
                         ::testing::Values(KeyCase{"AllLow", 0x00503010, true},
                                           KeyCase{"AllHigh", 0x00604020, true},
                                           KeyCase{"Inside", 0x7F583818, true},
                                           KeyCase{"BlueBelowLow", 0x0050300F, false},
                                           KeyCase{"BlueAboveHigh", 0x00503021, false},
                                           KeyCase{"GreenBelowLow", 0x00502F10, false},
                                           KeyCase{"GreenAboveHigh", 0x00504110, false},
                                           KeyCase{"RedBelowLow", 0x004F3010, false},
                                           KeyCase{"RedAboveHigh", 0x00613010, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlatformTest, AKeyWithByte3SetStillKeysWhite) {
  DirectDrawSurface7* sheet = Offscreen(2, 1);
  DirectDrawSurface7* strip = Offscreen(2, 1);
  SetPixel(sheet, 0, 0, 0x00FFFFFF);
  SetPixel(sheet, 1, 0, 0x80FFFFFE);
  SetPixel(strip, 0, 0, 0x11223344);
  SetPixel(strip, 1, 0, 0x11223344);
  // Both ends of the key carry 0xFF in byte 3 while the white pixel has 0 there. The pixel is
  // still skipped, so byte 3 has to be ignored on the key's side too.
  ASSERT_EQ(sheet->SetColorKey(DDCKEY_SRCBLT, DDCOLORKEY{0xFFFFFFFF, 0xFFFFFFFF}), DD_OK);
  ASSERT_EQ(strip->BltFast(0, 0, sheet, RECT{0, 0, 2, 1}, 0x11), DD_OK);
  EXPECT_EQ(PixelAt(strip, 0, 0), 0x11223344u);
  EXPECT_EQ(PixelAt(strip, 1, 0), 0x80FFFFFEu);
}

TEST_F(PlatformTest, LockGivesTheByteViewOfTheWholeSurface) {
  DirectDrawSurface7* strip = Offscreen(285, 30);
  // The last pixel of the last row, where a wrong stride or row count would show most.
  SetPixel(strip, 284, 29, 0x01020304);
  DDSURFACEDESC2 desc{};
  ByteArray bytes;
  // The byte view exists only while a lock is held.
  EXPECT_EQ(strip->GetLockedArray(bytes), DDERR_NOTLOCKED);
  // An all-zero rectangle stands for the whole surface.
  ASSERT_EQ(strip->Lock(RECT{}, desc, DDLOCK_WAIT, 0), DD_OK);
  EXPECT_EQ(desc.lpSurface, strip->Pixels());
  EXPECT_EQ(desc.lPitch, strip->Stride());
  ASSERT_EQ(strip->GetLockedArray(bytes), DD_OK);
  EXPECT_EQ(bytes.Stride(), strip->Stride());
  EXPECT_EQ(bytes.Rows(), 30);
  // Pixels lie lowest byte first, so 0x01020304 begins with 0x04 at byte 4 * 284 = 1136 of its row
  // and ends with 0x01 three bytes later.
  EXPECT_EQ(bytes.Row(29)[4 * 284 + 0], 0x04);
  EXPECT_EQ(bytes.Row(29)[4 * 284 + 3], 0x01);
  bytes.Row(1)[0] = 0x99;
  ASSERT_EQ(strip->Unlock(RECT{}), DD_OK);
  // The view is the surface's own memory and not a copy: the byte written through it is the blue
  // of pixel (0, 1) after the unlock.
  EXPECT_EQ(PixelAt(strip, 0, 1) & 0xFF, 0x99u);
}

TEST_F(PlatformTest, LockOfASubRectangleViewsItFromItsCorner) {
  DirectDrawSurface7* s = Offscreen(20, 10);
  SetPixel(s, 3, 2, 0x0A0B0C0D);
  SetPixel(s, 9, 6, 0x01020304);
  const RECT part{3, 2, 10, 7};
  DDSURFACEDESC2 desc{};
  ByteArray bytes;
  ASSERT_EQ(s->Lock(part, desc, DDLOCK_WAIT, 0), DD_OK);
  EXPECT_EQ(desc.dwWidth, 7u);
  EXPECT_EQ(desc.dwHeight, 5u);
  // The size shrinks to the 7 x 5 part, but the pitch stays that of the whole surface, since the
  // next row of the part lies one full surface row further on.
  EXPECT_EQ(desc.lPitch, s->Stride());
  // Two rows down and three pixels of 4 bytes across from the surface's start.
  EXPECT_EQ(desc.lpSurface, s->Pixels() + 2 * s->Stride() + 3 * 4);
  ASSERT_EQ(s->GetLockedArray(bytes), DD_OK);
  EXPECT_EQ(bytes.Rows(), 5);
  EXPECT_EQ(bytes.Stride(), s->Stride());
  EXPECT_EQ(bytes.Row(0)[0], 0x0D);
  // Surface pixel (9, 6) is column 9 - 3 = 6 and row 6 - 2 = 4 of the view, its last pixel; byte 6
  // * 4 + 3 = 27 is that pixel's byte 3.
  EXPECT_EQ(bytes.Row(4)[6 * 4 + 3], 0x01);
  ASSERT_EQ(s->Unlock(part), DD_OK);
}

TEST_F(PlatformTest, UnlockWithAnotherRectangleFailsAndKeepsTheLock) {
  DirectDrawSurface7* s = Offscreen(8, 8);
  DirectDrawSurface7* other = Offscreen(8, 8);
  DDSURFACEDESC2 desc{};
  ASSERT_EQ(s->Lock(RECT{1, 1, 4, 4}, desc, DDLOCK_WAIT, 0), DD_OK);
  // The unlock must name the rectangle that was locked; the whole surface does not cover it.
  EXPECT_EQ(s->Unlock(RECT{}), DDERR_INVALIDRECT);
  EXPECT_NE(LastReason().find("not the locked one"), std::string::npos) << LastReason();
  // Still locked: a blit from it is refused, and a second lock too, until the right unlock.
  EXPECT_EQ(other->BltFast(0, 0, s, RECT{0, 0, 8, 8}, DDBLTFAST_WAIT), DDERR_SURFACEBUSY);
  EXPECT_EQ(s->Lock(RECT{}, desc, DDLOCK_WAIT, 0), DDERR_SURFACEBUSY);
  // This succeeds only if neither the failed unlock nor the refused second lock replaced the
  // remembered rectangle.
  EXPECT_EQ(s->Unlock(RECT{1, 1, 4, 4}), DD_OK);
  EXPECT_EQ(other->BltFast(0, 0, s, RECT{0, 0, 8, 8}, DDBLTFAST_WAIT), DD_OK);
}

// Misuse by a caller is a failure status and leaves every pixel as it was.
struct Misuse {
  const char* what;
  HRESULT expected;
  // A plain function pointer, so the lambdas below cannot capture; anything they need beyond the
  // three surfaces lives at namespace scope.
  HRESULT (*act)(DirectDrawSurface7* a, DirectDrawSurface7* b, DirectDrawSurface7* primary);
};

class LayerMisuse : public PlatformTest, public ::testing::WithParamInterface<Misuse> {};

TEST_P(LayerMisuse, IsRefusedWithoutTouchingMemory) {
  TakeDisplay();
  DDSURFACEDESC2 chain = ChainDesc();
  DirectDrawSurface7* primary = nullptr;
  ASSERT_EQ(dd->CreateSurface(chain, &primary), DD_OK);
  DirectDrawSurface7* a = Offscreen(8, 8);
  DirectDrawSurface7* b = Offscreen(8, 8);
  // Fills `a` with a byte pattern, padding included, so that bytes wrongly copied from it into `b`
  // would stand out.
  std::memset(a->Pixels(), 0x5A, static_cast<size_t>(a->Stride()) * 8);
  // The snapshot takes whole strides, so a write into the padding of `b` is noticed as well as one
  // into its pixels.
  const std::vector<uint8_t> before(b->Pixels(), b->Pixels() + b->Stride() * 8);
  EXPECT_EQ(GetParam().act(a, b, primary), GetParam().expected) << GetParam().what;
  // Each refusal has to record a reason as well as return its status.
  EXPECT_FALSE(session.lastFailure.reason.empty());
  EXPECT_EQ(std::vector<uint8_t>(b->Pixels(), b->Pixels() + b->Stride() * 8), before);
  // No case may present a page, not even the one that calls Flip on the real chain.
  EXPECT_TRUE(backend.pages.empty());
}

// Receives the descriptions of the locks below; its contents are never read.
DDSURFACEDESC2 scratch;
DDSCAPS2 backCaps{DDSCAPS_BACKBUFFER, 0, 0, 0};
// Capabilities the back buffer has not got, beside the one it has: no attached surface has them.
DDSCAPS2 backAndOffscreen{DDSCAPS_BACKBUFFER | DDSCAPS_OFFSCREENPLAIN, 0, 0, 0};
DDSCAPS2 backAndPrimary{DDSCAPS_BACKBUFFER | DDSCAPS_PRIMARYSURFACE, 0, 0, 0};
DDSCAPS2 backAndCaps2{DDSCAPS_BACKBUFFER, 0x200, 0, 0};
DDSCAPS2 backAndCaps3{DDSCAPS_BACKBUFFER, 0, 1, 0};
DDSCAPS2 backAndCaps4{DDSCAPS_BACKBUFFER, 0, 0, 1};
// Takes the surface pointer in the lookups that must fail; only their status is checked.
DirectDrawSurface7* found = nullptr;

INSTANTIATE_TEST_SUITE_P(
    Cases, LayerMisuse,
    ::testing::Values(Misuse{"second lock", DDERR_SURFACEBUSY,
                             [](auto*, auto* b, auto*) {
                               b->Lock(RECT{}, scratch, DDLOCK_WAIT, 0);
                               // The first lock's status is dropped and the second's is returned,
                               // so the case fails if the first lock did not take hold.
                               return b->Lock(RECT{}, scratch, DDLOCK_WAIT, 0);
                             }},
                      Misuse{"blit into a locked surface", DDERR_SURFACEBUSY,
                             [](auto* a, auto* b, auto*) {
                               b->Lock(RECT{}, scratch, DDLOCK_WAIT, 0);
                               return b->BltFast(0, 0, a, RECT{0, 0, 8, 8}, DDBLTFAST_WAIT);
                             }},
                      Misuse{"blit from a locked surface", DDERR_SURFACEBUSY,
                             [](auto* a, auto* b, auto*) {
                               a->Lock(RECT{}, scratch, DDLOCK_WAIT, 0);
                               return b->BltFast(0, 0, a, RECT{0, 0, 8, 8}, DDBLTFAST_WAIT);
                             }},
                      Misuse{"flip of a locked back buffer", DDERR_SURFACEBUSY,
                             [](auto*, auto*, auto* primary) {
                               DirectDrawSurface7* back = nullptr;
                               primary->GetAttachedSurface(backCaps, &back);
                               // Locking the back buffer is enough to block a flip requested on
                               // the primary: the busy check covers the page to be presented.
                               back->Lock(RECT{}, scratch, DDLOCK_WAIT, 0);
                               return primary->Flip(nullptr, DDFLIP_WAIT);
                             }},
                      Misuse{"source rectangle past the right edge", DDERR_INVALIDRECT,
                             [](auto* a, auto* b, auto*) {
                               // The rectangle is 8 wide like the surface but starts at 1, so its
                               // right edge, 9, passes the width of 8. A check of the size alone
                               // would let it through.
                               return b->BltFast(0, 0, a, RECT{1, 0, 9, 8}, DDBLTFAST_WAIT);
                             }},
                      Misuse{"source rectangle with negative corner", DDERR_INVALIDRECT,
                             [](auto* a, auto* b, auto*) {
                               return b->BltFast(0, 0, a, RECT{-1, 0, 4, 4}, DDBLTFAST_WAIT);
                             }},
                      Misuse{"inverted source rectangle", DDERR_INVALIDRECT,
                             [](auto* a, auto* b, auto*) {
                               return b->BltFast(0, 0, a, RECT{4, 4, 2, 2}, DDBLTFAST_WAIT);
                             }},
                      // Rows top to bottom, bottom excluded: top == bottom is no rows at all.
                      Misuse{"source rectangle of no rows", DDERR_INVALIDRECT,
                             [](auto* a, auto* b, auto*) {
                               return b->BltFast(0, 0, a, RECT{0, 3, 4, 3}, DDBLTFAST_WAIT);
                             }},
                      Misuse{"copy running past the destination", DDERR_INVALIDRECT,
                             [](auto* a, auto* b, auto*) {
                               // The source fits; it is the target columns, 5 + 4 = 9, that pass
                               // the width of 8. The copy is refused whole, not clipped.
                               return b->BltFast(5, 0, a, RECT{0, 0, 4, 4}, DDBLTFAST_WAIT);
                             }},
                      Misuse{"copy to a negative point", DDERR_INVALIDRECT,
                             [](auto* a, auto* b, auto*) {
                               return b->BltFast(0, -1, a, RECT{0, 0, 4, 4}, DDBLTFAST_WAIT);
                             }},
                      Misuse{"lock rectangle outside", DDERR_INVALIDRECT,
                             [](auto*, auto* b, auto*) {
                               return b->Lock(RECT{0, 0, 9, 1}, scratch, 1, 0);
                             }},
                      Misuse{"lock rectangle of no rows", DDERR_INVALIDRECT,
                             [](auto*, auto* b, auto*) {
                               // Only the all-zero rectangle means the whole surface; any other
                               // one without rows is refused.
                               return b->Lock(RECT{0, 2, 4, 2}, scratch, DDLOCK_WAIT, 0);
                             }},
                      Misuse{"unlock of an unlocked surface", DDERR_NOTLOCKED,
                             [](auto*, auto* b, auto*) { return b->Unlock(RECT{}); }},
                      Misuse{"flip of an offscreen surface", DDERR_NOTFLIPPABLE,
                             [](auto*, auto* b, auto*) { return b->Flip(nullptr, DDFLIP_WAIT); }},
                      Misuse{"attached surface that is also offscreen", DDERR_NOTFOUND,
                             [](auto*, auto*, auto* primary) {
                               // A lookup matches only when the surface has every capability asked
                               // for, so one extra flag turns a match into DDERR_NOTFOUND.
                               return primary->GetAttachedSurface(backAndOffscreen, &found);
                             }},
                      Misuse{"attached surface that is also primary", DDERR_NOTFOUND,
                             [](auto*, auto*, auto* primary) {
                               return primary->GetAttachedSurface(backAndPrimary, &found);
                             }},
                      Misuse{"attached surface with more caps2", DDERR_NOTFOUND,
                             [](auto*, auto*, auto* primary) {
                               // The same rule reaches beyond dwCaps: a value in any of the three
                               // further fields that the back buffer lacks also prevents the
                               // match.
                               return primary->GetAttachedSurface(backAndCaps2, &found);
                             }},
                      Misuse{"attached surface with more caps3", DDERR_NOTFOUND,
                             [](auto*, auto*, auto* primary) {
                               return primary->GetAttachedSurface(backAndCaps3, &found);
                             }},
                      Misuse{"attached surface with more caps4", DDERR_NOTFOUND,
                             [](auto*, auto*, auto* primary) {
                               return primary->GetAttachedSurface(backAndCaps4, &found);
                             }}),
    [](const auto& info) { return CaseName({info.param.what}); });

}  // namespace
