// The only code that computes pixels. Each byte's result depends on its own inputs alone, so
// rows are walked in memory order a chunk at a time, the chunk being one vector register of
// the instructions the code is built for: 16 bytes (four pixels) on every x86-64, 32 with
// AVX2. Byte 3 takes part with a level of 0, or with the whole weight on its own value, so it
// comes out exactly as it went in.
#include "show/kernels.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "show/show_constants.h"

namespace {

constexpr int32_t kBytesPerPixel = 4;

constexpr bool IsColour(int32_t byte) {
  return byte % kBytesPerPixel != 3;
}

// Vectors of `Bytes` bytes in the compilers' own vector types. GCC's and Clang's vectorisers
// make very different code of the same plain loop (Clang's, of these, byte at a time); written
// as vectors, the operations are the same under both.
template <int32_t Bytes>
struct Vectors {
  typedef uint8_t U8 __attribute__((vector_size(Bytes)));
  typedef uint8_t HalfU8 __attribute__((vector_size(Bytes / 2)));
  typedef uint16_t U16 __attribute__((vector_size(Bytes)));  // Bytes / 2 lanes
};

// By reference: a vector wider than the baseline's registers passed by value would change
// the calling convention of the baseline build.
template <class V>
void Load(V& v, const uint8_t* at) {
  std::memcpy(&v, at, sizeof v);
}

template <class V>
void Store(uint8_t* at, const V& v) {
  std::memcpy(at, &v, sizeof v);
}

// Each body is written once and inlined into one function per set of instructions, with the
// chunk that set's registers hold.
template <int32_t Chunk>
[[gnu::always_inline]] inline void Darken(const ByteArray& bytes, int32_t width, int32_t height,
                                          int32_t level) {
  using V = typename Vectors<Chunk>::U8;
  const auto levelOf = [level](int32_t byte) -> uint8_t {
    return IsColour(byte) ? static_cast<uint8_t>(level) : 0;
  };
  V levels;
  for (int32_t k = 0; k < Chunk; ++k) levels[k] = levelOf(k);
  const int32_t rowBytes = width * kBytesPerPixel;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = bytes.Row(y);
    int32_t i = 0;
    // b - min(b, level) is b - level clamped at 0, a form both compilers map to one or two
    // plain byte operations.
    for (; i + Chunk <= rowBytes; i += Chunk) {
      V b;
      Load(b, row + i);
      b -= b < levels ? b : levels;
      Store(row + i, b);
    }
    for (; i < rowBytes; ++i) row[i] = static_cast<uint8_t>(row[i] - std::min(row[i], levelOf(i)));
  }
}

// The mix is done on 16-bit lanes, half a chunk of bytes at a time: the largest sum,
// 255 x kBlendSteps, fits in 16 bits.
template <int32_t Chunk>
[[gnu::always_inline]] inline void Blend(const ByteArray& plain, const ByteArray& blend,
                                         int32_t width, int32_t height, int32_t weight) {
  using Bytes = typename Vectors<Chunk>::HalfU8;
  using Wide = typename Vectors<Chunk>::U16;
  constexpr int32_t kStep = Chunk / 2;
  constexpr uint16_t kSteps = show::kBlendSteps;
  const auto plainWeightOf = [weight](int32_t byte) -> uint16_t {
    return IsColour(byte) ? static_cast<uint16_t>(kSteps - weight) : 0;
  };
  const auto blendWeightOf = [weight](int32_t byte) -> uint16_t {
    return IsColour(byte) ? static_cast<uint16_t>(weight) : kSteps;
  };
  Wide plainWeights, blendWeights;
  for (int32_t k = 0; k < kStep; ++k) {
    plainWeights[k] = plainWeightOf(k);
    blendWeights[k] = blendWeightOf(k);
  }
  const int32_t rowBytes = width * kBytesPerPixel;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* p = plain.Row(y);
    uint8_t* b = blend.Row(y);
    int32_t i = 0;
    for (; i + kStep <= rowBytes; i += kStep) {
      Bytes p8, b8;
      Load(p8, p + i);
      Load(b8, b + i);
      const Wide mixed = __builtin_convertvector(p8, Wide) * plainWeights +
                         __builtin_convertvector(b8, Wide) * blendWeights;
      b8 = __builtin_convertvector(mixed / kSteps, Bytes);
      Store(b + i, b8);
    }
    for (; i < rowBytes; ++i) {
      const uint32_t mixed = p[i] * plainWeightOf(i) + b[i] * blendWeightOf(i);
      b[i] = static_cast<uint8_t>(mixed / kSteps);
    }
  }
}

void DarkenBaseline(const ByteArray& bytes, int32_t width, int32_t height, int32_t level) {
  Darken<16>(bytes, width, height, level);
}

void BlendBaseline(const ByteArray& plain, const ByteArray& blend, int32_t width, int32_t height,
                   int32_t weight) {
  Blend<16>(plain, blend, width, height, weight);
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] void DarkenAvx2(const ByteArray& bytes, int32_t width, int32_t height,
                                        int32_t level) {
  Darken<32>(bytes, width, height, level);
}

[[gnu::target("avx2")]] void BlendAvx2(const ByteArray& plain, const ByteArray& blend,
                                       int32_t width, int32_t height, int32_t weight) {
  Blend<32>(plain, blend, width, height, weight);
}

bool RunsAvx2() {
  // The processor's features are read by a constructor of the run-time library; reading them
  // here as well keeps the answer right even for a caller from another constructor.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
#endif

}  // namespace

std::span<const KernelPath> KernelPaths() {
  // clang-format off
  static const auto paths = std::to_array<KernelPath>({
      {"baseline", true, DarkenBaseline, BlendBaseline},
#if defined(__x86_64__)
      {"avx2", RunsAvx2(), DarkenAvx2, BlendAvx2},
#endif
  });
  // clang-format on
  return paths;
}

const KernelPath& KernelPathInUse() {
  static const KernelPath& chosen = []() -> const KernelPath& {
    const std::span<const KernelPath> paths = KernelPaths();
    return *std::find_if(paths.rbegin(), paths.rend(), [](const KernelPath& p) { return p.runs; });
  }();
  return chosen;
}

void DarkenBytes(const ByteArray& bytes, int32_t width, int32_t height, int32_t level) {
  KernelPathInUse().darken(bytes, width, height, level);
}

void BlendBytes(const ByteArray& plain, const ByteArray& blend, int32_t width, int32_t height,
                int32_t weight) {
  KernelPathInUse().blend(plain, blend, width, height, weight);
}
