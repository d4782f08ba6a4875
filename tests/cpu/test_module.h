// What the tests' CPU module records of its calls.
#pragma once

#include <cstdint>

constexpr int kTestModuleMaxCalls = 16;
constexpr uint32_t kTestModuleStepCycles = 5;  // what a single step reports

struct TestModuleLog {
  int initializeCalls;
  uint8_t* image;
  uint32_t imageCurrent;
  uint32_t imageLast;
  void* registers;
  uint8_t* pageFlags;
  int executeCalls;
  uint32_t budgets[kTestModuleMaxCalls];
  uint16_t codeAddress;
};

using TestModuleGetLogFn = TestModuleLog* (*)();
