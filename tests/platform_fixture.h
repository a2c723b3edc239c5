// A platform session on the memory backend with the display taken, for tests of the layer.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/backends/memory.h"
#include "platform/call_log.h"
#include "platform/ddraw.h"
#include "platform/host.h"
#include "platform/session.h"
#include "tests/expected_show.h"

class PlatformTest : public ::testing::Test {
 protected:
  MemoryBackend backend{MemoryBackend::Options{}};
  CallLog log;
  Session session{backend, &log};
  DirectX7* dx = nullptr;
  DirectDraw7* dd = nullptr;

  void SetUp() override {
    std::string error;
    ASSERT_TRUE(backend.Start(WindowSpec{"test", 312, 213}, error));
    ASSERT_EQ(DirectX7::Create(&dx), DD_OK);
    ASSERT_EQ(dx->DirectDrawCreate("", &dd), DD_OK);
  }

  void TakeDisplay() {
    ASSERT_EQ(dd->SetCooperativeLevel(Session::kMainWindowHandle, 0x53), DD_OK);
    ASSERT_EQ(
        dd->SetDisplayMode(expected::kScreenW, expected::kScreenH, expected::kScreenBits, 0, 0),
        DD_OK);
  }

  // The description of a visible page with one back buffer.
  static DDSURFACEDESC2 ChainDesc() {
    DDSURFACEDESC2 desc{};
    desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    desc.dwBackBufferCount = 1;
    return desc;
  }

  DirectDrawSurface7* Offscreen(int32_t w, int32_t h) {
    DDSURFACEDESC2 desc{};
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    desc.dwWidth = static_cast<uint32_t>(w);
    desc.dwHeight = static_cast<uint32_t>(h);
    DirectDrawSurface7* s = nullptr;
    EXPECT_EQ(dd->CreateSurface(desc, &s), DD_OK);
    return s;
  }

  std::string LastReason() const { return session.lastFailure.reason; }
};

// The pixel at (x, y) of a surface as 0xAARRGGBB (bytes 0 to 3 from low to high).
inline uint32_t PixelAt(DirectDrawSurface7* s, int32_t x, int32_t y) {
  const uint8_t* p = s->Pixels() + y * s->Stride() + 4 * x;
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline void SetPixel(DirectDrawSurface7* s, int32_t x, int32_t y, uint32_t argb) {
  uint8_t* p = s->Pixels() + y * s->Stride() + 4 * x;
  for (int c = 0; c < 4; ++c) p[c] = static_cast<uint8_t>(argb >> (8 * c));
}
