#pragma once
// Test doubles for the demo's replaceable services: a scripted random source, a counter that
// only moves when told (optionally by a fixed step per read) and a repaint counter.
#include <cstdint>
#include <deque>

#include "app/demo_state.h"

namespace qv::testing {

struct FakeServices {
  std::deque<int32_t> randomValues;  // consumed in order; when empty, random gives n / 2
  int randomCalls = 0;
  int64_t counter = 1000;
  int64_t stepPerRead = 0;
  int64_t frequency = 10000000;
  bool counterReadable = true;
  int repaints = 0;

  void Install() {
    DemoHooks& hooks = Hooks();
    hooks.randomInt = [this](int32_t n) {
      ++randomCalls;
      if (randomValues.empty()) return n / 2;
      int32_t value = randomValues.front();
      randomValues.pop_front();
      return value;
    };
    hooks.queryCounter = [this](int64_t* value) {
      if (!counterReadable) return false;
      counter += stepPerRead;
      *value = counter;
      return true;
    };
    hooks.queryFrequency = [this](int64_t* value) {
      if (!counterReadable) return false;
      *value = frequency;
      return true;
    };
    hooks.sleepMs = [](uint32_t) {};
    hooks.requestRepaint = [this] { ++repaints; };
  }
};

}  // namespace qv::testing
