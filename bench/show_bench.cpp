// The work of each frame at memory speed: the two kernels, and the show's own fade and caption
// procedures run whole on the real platform code with the memory backend, whose clock jumps
// past a frame's period at each reading so every wait returns at its first look. A plain copy
// of one page is the yardstick.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/host_runtime.h"
#include "app/still_backend.h"
#include "platform/backends/memory.h"
#include "platform/presentation.h"
#include "platform/session.h"
#include "platform/sharp_picture.h"
#include "show/form1.h"
#include "show/kernels.h"
#include "show/show_constants.h"

namespace {

constexpr int32_t kPageBytes = show::kScreenWidth * show::kScreenHeight * 4;

MemoryBackend::Options Unpaced() {
  MemoryBackend::Options options;
  options.keepPages = false;
  options.msPerReading = 1000;  // longer than any frame's period
  return options;
}

// Form1 with its display taken and its surface set made from the project's art, as the show
// makes them, ready for a phase.
struct Stage {
  MemoryBackend backend{Unpaced()};
  Session session{backend};
  Form1 form;
  Stage() {
    std::string error;
    backend.Start(FormWindow(), error);
    form.SetUpShow();
  }
  static ByteArray View(DirectDrawSurface7* s, int32_t rows) {
    ByteArray bytes;
    bytes.View(s->Pixels(), s->Stride(), rows);
    return bytes;
  }
};

// Seconds per frame, beside the time of a whole phase.
void PerFrame(benchmark::State& state, int32_t framesPerIteration) {
  state.counters["frame"] =
      benchmark::Counter(framesPerIteration, benchmark::Counter::kIsIterationInvariantRate |
                                                 benchmark::Counter::kInvert);
}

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
  Stage s;
  const ByteArray bytes = Stage::View(s.form.backBuffer, show::kScreenHeight);
  for (auto _ : state) {
    DarkenBytes(bytes, show::kScreenWidth, show::kScreenHeight, 100);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kPageBytes);
  state.SetLabel(KernelPathInUse().name);
}

void BM_Blend(benchmark::State& state) {
  Stage s;
  const ByteArray plain = Stage::View(s.form.stripPlain, show::kCaptionHeight);
  const ByteArray blend = Stage::View(s.form.stripBlend, show::kCaptionHeight);
  for (auto _ : state) {
    BlendBytes(plain, blend, show::kCaptionWidth, show::kCaptionHeight, 10);
    benchmark::ClobberMemory();
  }
  state.SetLabel(KernelPathInUse().name);
}

// A whole fade: 26 frames of blit, lock, darken, unlock, flip, pump and poll.
void BM_FadeScreen(benchmark::State& state) {
  Stage s;
  for (auto _ : state) s.form.FadeScreen(show::kFadeOut);
  PerFrame(state, show::kFadeFrames);
}

// The whole caption phase: 420 frames of five blits, two locks, the blend, unlocks and a flip.
void BM_PlayCaptions(benchmark::State& state) {
  Stage s;
  for (auto _ : state) s.form.PlayCaptions();
  PerFrame(state, show::kCaptionFrames);
}

// The web page's check before Play, natively: the show from its start, art loaded, to the front
// page's still (the first caption at its full weight, page 46 from 0), each frame's wait over
// at once. tools/measure-web sets the page's own figure beside this one.
void BM_Check(benchmark::State& state) {
  constexpr int64_t kStill = show::kFadeFrames + show::kBlendSteps;
  for (auto _ : state) {
    StillBackend still(kStill);
    if (RunHost(still, [](const std::string&) {}) != 0 || still.still.empty()) {
      state.SkipWithError("the show did not reach its still");
      break;
    }
    benchmark::DoNotOptimize(still.still.data());
  }
  PerFrame(state, kStill + 1);
}

}  // namespace

// The sharp picture of one page for a 1920 x 1080 screen (1440 x 1080 from the page enlarged 3
// times), as the SDL backend makes it on a software renderer each frame the page changes.
void BM_SharpPicture1080(benchmark::State& state) {
  const Placement place = PlacePage(1920, 1080, Scale::Sharp);
  SharpPicture sharp(place.width, place.height, place.multiple);
  std::vector<uint8_t> page(kPageBytes), picture(size_t{4} * place.width * place.height);
  for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(i * 7 + i / 2560);
  for (auto _ : state) {
    sharp.Draw(page.data(), show::kScreenWidth * 4, picture.data(), place.width * 4);
    benchmark::DoNotOptimize(picture.data());
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_Darken);
BENCHMARK(BM_Blend);
BENCHMARK(BM_FadeScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayCaptions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Check)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SharpPicture1080)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
