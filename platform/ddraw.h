// The display interface the show draws through: the root object, the display object and its
// surfaces. Every operation returns a status (negative on failure, reason in the session).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ddraw_types.h"

class DirectDraw7;
class DirectDrawSurface7;

class DirectX7 {
 public:
  // Makes the root object; it lives until the session ends.
  static HRESULT Create(DirectX7** dx);
  // Only "" is known: the default display driver.
  HRESULT DirectDrawCreate(const std::string& guid, DirectDraw7** dd);

 private:
  std::unique_ptr<DirectDraw7> display_;
};

class DirectDraw7 {
 public:
  DirectDraw7();
  ~DirectDraw7();
  HRESULT SetCooperativeLevel(int32_t hwnd, uint32_t flags);
  HRESULT SetDisplayMode(int32_t width, int32_t height, int32_t bpp, int32_t refreshRate,
                         uint32_t flags);
  HRESULT RestoreDisplayMode();
  HRESULT CreateSurface(DDSURFACEDESC2& desc, DirectDrawSurface7** surface);
  // Reads a Windows bitmap file into an offscreen surface of the described size. The path uses
  // backslashes as separators.
  HRESULT CreateSurfaceFromFile(const std::string& path, DDSURFACEDESC2& desc,
                                DirectDrawSurface7** surface);

 private:
  friend class DirectDrawSurface7;
  DirectDrawSurface7* Keep(std::unique_ptr<DirectDrawSurface7> surface);
  HRESULT MakeSurface(const DDSURFACEDESC2& desc, DirectDrawSurface7** surface);
  std::vector<std::unique_ptr<DirectDrawSurface7>> surfaces_;
  bool hasPrimary_ = false;
};

class DirectDrawSurface7 {
 public:
  enum class Kind { Primary, BackBuffer, Offscreen };
  DirectDrawSurface7(Kind kind, int32_t width, int32_t height, int32_t id);

  HRESULT GetAttachedSurface(const DDSCAPS2& caps, DirectDrawSurface7** surface);
  HRESULT GetSurfaceDesc(DDSURFACEDESC2& desc);
  HRESULT SetColorKey(uint32_t flags, const DDCOLORKEY& key);
  HRESULT BltFast(int32_t dx, int32_t dy, DirectDrawSurface7* source, const RECT& sourceRect,
                  uint32_t flags);
  HRESULT Lock(const RECT& rect, DDSURFACEDESC2& desc, uint32_t flags, int32_t event);
  HRESULT GetLockedArray(ByteArray& array);
  HRESULT Unlock(const RECT& rect);
  HRESULT Flip(DirectDrawSurface7* target, uint32_t flags);

  // For the platform and its tests; the show uses the operations above.
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int32_t Stride() const { return stride_; }
  uint8_t* Pixels() { return storage_.data(); }
  int32_t Id() const { return id_; }
  // Offscreen rows are padded past 4 x width, as display memory often is, so code that
  // ignores the stride shows itself.
  static int32_t StrideFor(int32_t width);

 private:
  friend class DirectDraw7;
  void FillDesc(DDSURFACEDESC2& desc) const;
  bool InBounds(const RECT& r) const;
  RECT LockedArea(const RECT& r) const;
  HRESULT Copy(int32_t dx, int32_t dy, DirectDrawSurface7* source, const RECT& sourceRect,
               uint32_t flags);
  bool KeyCovers(const uint8_t* pixel) const;

  Kind kind_;
  int32_t width_, height_, stride_, id_;
  std::vector<uint8_t> storage_;
  bool locked_ = false;
  RECT lockRect_;
  bool hasKey_ = false;
  DDCOLORKEY key_;
  DirectDrawSurface7* attached_ = nullptr;  // the primary's back buffer
};
