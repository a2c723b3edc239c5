// The two pixel effects, as plain functions on a locked surface's bytes. Only the colour bytes
// 0 to 2 of each pixel change; byte 3 keeps its value, and bytes past a row's last pixel are
// not touched.
#pragma once

#include <cstdint>
#include <span>

#include "platform/ddraw_types.h"

// Lowers each colour byte of `width` x `height` pixels by `level`, clamping at 0.
void DarkenBytes(const ByteArray& bytes, int32_t width, int32_t height, int32_t level);

// Each colour byte of `blend` becomes (plain x (steps - weight) + blend x weight) / steps,
// truncated, where steps is the show's kBlendSteps.
void BlendBytes(const ByteArray& plain, const ByteArray& blend, int32_t width, int32_t height,
                int32_t weight);

// One build of both kernels, for one set of processor instructions.
struct KernelPath {
  const char* name;  // "baseline", "avx2"
  bool runs;         // whether this processor has the instructions the build uses
  void (*darken)(const ByteArray& bytes, int32_t width, int32_t height, int32_t level);
  void (*blend)(const ByteArray& plain, const ByteArray& blend, int32_t width, int32_t height,
                int32_t weight);
};

// Every build of the kernels this program holds, the baseline first and the widest last,
// whether this processor runs it or not.
std::span<const KernelPath> KernelPaths();

// The path DarkenBytes and BlendBytes take: the last one in KernelPaths() that runs here,
// chosen once, on first use.
const KernelPath& KernelPathInUse();
