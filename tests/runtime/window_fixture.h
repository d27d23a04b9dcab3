// Shared helpers of the window tests: every test closes what it opened, and waits are bounded.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "runtime/window.h"

namespace windowtest {

// Polls `done` until it holds or `ms` pass; true when it held.
inline bool Eventually(const std::function<bool()>& done, int ms = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Dispatches everything pending for the calling thread's windows without blocking.
inline void Drain() {
  while (rt::WaitWindowEvent(0) != rt::Event_None) {
  }
}

class WindowTest : public ::testing::Test {
 protected:
  int Open(int number, int w = 200, int h = 100, uint32_t flags = rt::WindowCaption | rt::WindowSystemMenu,
           int x = 100, int y = 100) {
    const int n = rt::OpenWindow(number, x, y, w, h, "test", flags);
    if (n != -1) opened_.push_back(n);
    return n;
  }
  void TearDown() override {
    for (int n : opened_) rt::CloseWindow(n);
  }
  std::vector<int> opened_;
};

}  // namespace windowtest
