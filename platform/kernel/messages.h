// Window message numbers, shared by the runtime that queues and delivers them and the USER calls
// over its windows. Values follow Win32.
#pragma once

#include "kernel/kernel.h"

namespace win {

// Messages a window callback receives.
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_PAINT = 15;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_ERASEBKGND = 20;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;

}  // namespace win
