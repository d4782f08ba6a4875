#include "debugger/debugger.h"

uint32_t BenchStartTick = 0;

void DebuggerInitialize() {}
