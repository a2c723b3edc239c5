// The display interface's records, flags and status codes; plain data that the show and the
// platform share. Nothing here touches a device.
#pragma once

#include <cstdint>

using HRESULT = int32_t;

// A status that is negative as a signed 32-bit number is a failure; anything else succeeds.
constexpr bool FAILED(HRESULT status) {
  return status < 0;
}

constexpr HRESULT DD_OK = 0;

// Failure statuses: the facility of the display interface in the high word, our own code below.
constexpr HRESULT MakeDisplayError(uint32_t code) {
  return static_cast<HRESULT>(0x88760000u | code);
}
constexpr HRESULT DDERR_GENERIC = MakeDisplayError(1);
constexpr HRESULT DDERR_INVALIDPARAMS = MakeDisplayError(2);
constexpr HRESULT DDERR_INVALIDRECT = MakeDisplayError(3);
constexpr HRESULT DDERR_SURFACEBUSY = MakeDisplayError(4);
constexpr HRESULT DDERR_NOTLOCKED = MakeDisplayError(5);
constexpr HRESULT DDERR_NOEXCLUSIVEMODE = MakeDisplayError(6);
constexpr HRESULT DDERR_UNSUPPORTEDMODE = MakeDisplayError(7);
constexpr HRESULT DDERR_UNSUPPORTED = MakeDisplayError(8);
constexpr HRESULT DDERR_NOTFOUND = MakeDisplayError(9);
constexpr HRESULT DDERR_NOCOLORKEY = MakeDisplayError(10);
constexpr HRESULT DDERR_PRIMARYSURFACEALREADYEXISTS = MakeDisplayError(12);
constexpr HRESULT DDERR_NOTFLIPPABLE = MakeDisplayError(13);
constexpr HRESULT DDERR_FILENOTFOUND = MakeDisplayError(15);
constexpr HRESULT DDERR_BADFILE = MakeDisplayError(16);
constexpr HRESULT DDERR_SURFACELOST = MakeDisplayError(17);

// Surface description flags: which fields of DDSURFACEDESC2 are meaningful.
constexpr uint32_t DDSD_CAPS = 0x1;
constexpr uint32_t DDSD_HEIGHT = 0x2;
constexpr uint32_t DDSD_WIDTH = 0x4;
constexpr uint32_t DDSD_PITCH = 0x8;
constexpr uint32_t DDSD_BACKBUFFERCOUNT = 0x20;
constexpr uint32_t DDSD_LPSURFACE = 0x800;
constexpr uint32_t DDSD_PIXELFORMAT = 0x1000;

// Surface capabilities (the first word of DDSCAPS2).
constexpr uint32_t DDSCAPS_BACKBUFFER = 0x4;
constexpr uint32_t DDSCAPS_COMPLEX = 0x8;
constexpr uint32_t DDSCAPS_FLIP = 0x10;
constexpr uint32_t DDSCAPS_FRONTBUFFER = 0x20;
constexpr uint32_t DDSCAPS_OFFSCREENPLAIN = 0x40;
constexpr uint32_t DDSCAPS_PRIMARYSURFACE = 0x200;

// Cooperative levels.
constexpr uint32_t DDSCL_FULLSCREEN = 0x1;
constexpr uint32_t DDSCL_ALLOWREBOOT = 0x2;
constexpr uint32_t DDSCL_NORMAL = 0x8;
constexpr uint32_t DDSCL_EXCLUSIVE = 0x10;
constexpr uint32_t DDSCL_ALLOWMODEX = 0x40;

// Colour keys, blits, locks and flips.
constexpr uint32_t DDCKEY_SRCBLT = 0x8;
constexpr uint32_t DDBLTFAST_NOCOLORKEY = 0x0;
constexpr uint32_t DDBLTFAST_SRCCOLORKEY = 0x1;
constexpr uint32_t DDBLTFAST_WAIT = 0x10;
constexpr uint32_t DDLOCK_WAIT = 0x1;
constexpr uint32_t DDFLIP_WAIT = 0x1;

// Pixel format flags.
constexpr uint32_t DDPF_RGB = 0x40;

struct RECT {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;   // exclusive
  int32_t bottom = 0;  // exclusive
};

struct DDSCAPS2 {
  uint32_t dwCaps = 0;
  uint32_t dwCaps2 = 0;
  uint32_t dwCaps3 = 0;
  uint32_t dwCaps4 = 0;
};

struct DDCOLORKEY {
  uint32_t dwColorSpaceLowValue = 0;
  uint32_t dwColorSpaceHighValue = 0;
};

struct DDPIXELFORMAT {
  uint32_t dwFlags = 0;
  uint32_t dwRGBBitCount = 0;
  uint32_t dwRBitMask = 0;
  uint32_t dwGBitMask = 0;
  uint32_t dwBBitMask = 0;
};

struct DDSURFACEDESC2 {
  uint32_t dwSize = 0;  // filled by the platform on every call that writes the record
  uint32_t dwFlags = 0;
  uint32_t dwHeight = 0;
  uint32_t dwWidth = 0;
  int32_t lPitch = 0;
  uint32_t dwBackBufferCount = 0;
  DDPIXELFORMAT ddpfPixelFormat;
  DDSCAPS2 ddsCaps;
  void* lpSurface = nullptr;  // set by Lock, valid until Unlock
};

// A two-dimensional byte array that GetLockedArray points at a locked surface: element (i, j)
// is byte i of row j. The first dimension counts the surface's whole row stride.
class ByteArray {
 public:
  uint8_t* Row(int32_t j) const { return base_ + j * stride_; }
  int32_t Stride() const { return stride_; }  // count of the first dimension
  int32_t Rows() const { return rows_; }      // count of the second dimension

  void View(uint8_t* base, int32_t stride, int32_t rows) {
    base_ = base;
    stride_ = stride;
    rows_ = rows;
  }

 private:
  uint8_t* base_ = nullptr;
  int32_t stride_ = 0;
  int32_t rows_ = 0;
};
