// Every operation of the display interface and the host services, listed once: the calls, the
// trace, the failures asked for on the command line and the tests' sweeps all read this list.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

enum class Op : uint8_t {
  DirectX7,
  DirectDrawCreate,
  ShowMainWindow,
  MainWindowHandle,
  SetCooperativeLevel,
  SetDisplayMode,
  RestoreDisplayMode,
  CreateSurface,
  CreateSurfaceFromFile,
  GetAttachedSurface,
  GetSurfaceDesc,
  AppDirectory,
  SetColorKey,
  BltFast,
  Lock,
  GetLockedArray,
  Unlock,
  Flip,
  PumpMessages,
  TerminateProgram,
  GetAsyncKeyState,
};

struct OpInfo {
  Op op;
  std::string_view name;
  bool reportsStatus;  // false: the call has no status, so it cannot be made to fail
};

// GetTickCount is left out: it is read in a tight loop and only its value matters.
inline constexpr std::array<OpInfo, 21> kOperations = {{
    {Op::DirectX7, "DirectX7", true},
    {Op::DirectDrawCreate, "DirectDrawCreate", true},
    {Op::ShowMainWindow, "ShowMainWindow", true},
    {Op::MainWindowHandle, "MainWindowHandle", true},
    {Op::SetCooperativeLevel, "SetCooperativeLevel", true},
    {Op::SetDisplayMode, "SetDisplayMode", true},
    {Op::RestoreDisplayMode, "RestoreDisplayMode", true},
    {Op::CreateSurface, "CreateSurface", true},
    {Op::CreateSurfaceFromFile, "CreateSurfaceFromFile", true},
    {Op::GetAttachedSurface, "GetAttachedSurface", true},
    {Op::GetSurfaceDesc, "GetSurfaceDesc", true},
    {Op::AppDirectory, "AppDirectory", true},
    {Op::SetColorKey, "SetColorKey", true},
    {Op::BltFast, "BltFast", true},
    {Op::Lock, "Lock", true},
    {Op::GetLockedArray, "GetLockedArray", true},
    {Op::Unlock, "Unlock", true},
    {Op::Flip, "Flip", true},
    {Op::PumpMessages, "PumpMessages", false},
    {Op::TerminateProgram, "TerminateProgram", false},
    {Op::GetAsyncKeyState, "GetAsyncKeyState", false},
}};

constexpr const OpInfo& Describe(Op op) {
  return kOperations[static_cast<size_t>(op)];
}

constexpr std::string_view OpName(Op op) {
  return Describe(op).name;
}

constexpr std::optional<Op> OpNamed(std::string_view name) {
  for (const OpInfo& info : kOperations)
    if (info.name == name) return info.op;
  return std::nullopt;
}

// The list is indexed by the enumeration; a misplaced entry stops the build.
static_assert([] {
  for (size_t i = 0; i < kOperations.size(); ++i)
    if (static_cast<size_t>(kOperations[i].op) != i) return false;
  return true;
}());
