// The work of each frame at memory speed: the two kernels and whole fade and caption frames
// without their waits, beside a plain copy of one page as the yardstick, on the real platform
// code with the memory backend.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/backend_memory.h"
#include "platform/ddraw.h"
#include "platform/host.h"
#include "platform/session.h"
#include "show/kernels.h"

namespace {

constexpr int32_t kW = 640, kH = 480, kPageBytes = kW * kH * 4;
constexpr int32_t kStripW = 285, kStripH = 30;

MemoryBackend::Options Quiet() {
  MemoryBackend::Options options;
  options.keepPages = false;
  return options;
}

// The show's surface set, made as the show makes it, with patterned pixels.
struct Stage {
  MemoryBackend backend{Quiet()};
  Session session{backend};
  DirectDraw7* dd = nullptr;
  DirectDrawSurface7 *primary = nullptr, *back = nullptr, *background = nullptr,
                     *sheet = nullptr, *plain = nullptr, *blend = nullptr;
  DDSURFACEDESC2 backDesc{}, plainDesc{}, blendDesc{};

  Stage() {
    std::string error;
    backend.Start(error);
    DirectX7* dx = nullptr;
    Check(DirectX7::Create(&dx));
    Check(dx->DirectDrawCreate("", &dd));
    Check(dd->SetCooperativeLevel(Session::kMainWindowHandle, 0x53));
    Check(dd->SetDisplayMode(kW, kH, 32, 0, 0));
    DDSURFACEDESC2 chain{};
    chain.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    chain.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    chain.dwBackBufferCount = 1;
    Check(dd->CreateSurface(chain, &primary));
    DDSCAPS2 caps{DDSCAPS_BACKBUFFER, 0, 0, 0};
    Check(primary->GetAttachedSurface(caps, &back));
    background = Offscreen(kW, kH);
    sheet = Offscreen(kStripW, 300);
    plain = Offscreen(kStripW, kStripH);
    blend = Offscreen(kStripW, kStripH);
    Check(sheet->SetColorKey(DDCKEY_SRCBLT, DDCOLORKEY{0xFFFFFF, 0xFFFFFF}));
    for (DirectDrawSurface7* s : {background, sheet})
      for (int32_t i = 0; i < s->Stride() * s->Height(); ++i)
        s->Pixels()[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
  }
  DirectDrawSurface7* Offscreen(int32_t w, int32_t h) {
    DDSURFACEDESC2 desc{};
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    desc.dwWidth = static_cast<uint32_t>(w);
    desc.dwHeight = static_cast<uint32_t>(h);
    DirectDrawSurface7* s = nullptr;
    Check(dd->CreateSurface(desc, &s));
    return s;
  }
};

void BM_Memcpy(benchmark::State& state) {
  std::vector<uint8_t> from(kPageBytes, 0x5A), to(kPageBytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kPageBytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kPageBytes);
}

void BM_Darken(benchmark::State& state) {
  Stage stage;
  ByteArray bytes;
  bytes.View(stage.back->Pixels(), stage.back->Stride(), kH);
  for (auto _ : state) {
    DarkenBytes(bytes, kW, kH, 100);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kPageBytes);
}

void BM_Blend(benchmark::State& state) {
  Stage stage;
  ByteArray plain, blend;
  plain.View(stage.background->Pixels(), stage.background->Stride(), kStripH);
  blend.View(stage.sheet->Pixels(), stage.sheet->Stride(), kStripH);
  for (auto _ : state) {
    BlendBytes(plain, blend, kStripW, kStripH, 10);
    benchmark::ClobberMemory();
  }
}

void BM_FadeFrame(benchmark::State& state) {
  Stage s;
  const RECT all{0, 0, kW, kH}, lock{};
  ByteArray screen;
  for (auto _ : state) {
    Check(s.back->BltFast(0, 0, s.background, all, DDBLTFAST_WAIT));
    Check(s.back->Lock(lock, s.backDesc, DDLOCK_WAIT, 0));
    Check(s.back->GetLockedArray(screen));
    DarkenBytes(screen, kW, kH, 100);
    Check(s.back->Unlock(lock));
    Check(s.primary->Flip(nullptr, DDFLIP_WAIT));
  }
}

void BM_CaptionFrame(benchmark::State& state) {
  Stage s;
  const RECT place{180, 225, 465, 255}, band{0, 90, kStripW, 120}, all{0, 0, kW, kH},
      strip{0, 0, kStripW, kStripH}, lock{};
  ByteArray plainBytes, blendBytes;
  for (auto _ : state) {
    Check(s.plain->BltFast(0, 0, s.background, place, DDBLTFAST_WAIT));
    Check(s.blend->BltFast(0, 0, s.background, place, DDBLTFAST_WAIT));
    Check(s.blend->BltFast(0, 0, s.sheet, band, DDBLTFAST_WAIT | DDBLTFAST_SRCCOLORKEY));
    Check(s.plain->Lock(lock, s.plainDesc, DDLOCK_WAIT, 0));
    Check(s.blend->Lock(lock, s.blendDesc, DDLOCK_WAIT, 0));
    Check(s.plain->GetLockedArray(plainBytes));
    Check(s.blend->GetLockedArray(blendBytes));
    BlendBytes(plainBytes, blendBytes, kStripW, kStripH, 10);
    Check(s.plain->Unlock(lock));
    Check(s.blend->Unlock(lock));
    Check(s.back->BltFast(0, 0, s.background, all, DDBLTFAST_WAIT));
    Check(s.back->BltFast(180, 225, s.blend, strip, DDBLTFAST_WAIT));
    Check(s.primary->Flip(nullptr, DDFLIP_WAIT));
  }
}

}  // namespace

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_Darken);
BENCHMARK(BM_Blend);
BENCHMARK(BM_FadeFrame);
BENCHMARK(BM_CaptionFrame);
BENCHMARK_MAIN();
