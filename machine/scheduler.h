// The event scheduler: devices ask for a function of theirs to run at a cycle of the machine.
//
//   SchedulerSetHandler(kMyTimer, MyTimerFires);          // once, at program start
//   SchedulerAdd(CpuAccessCycle() + 1000, kMyTimer, 0);   // inside a handler or between runs
//
// "Now" is CpuAccessCycle (cpu/cpu.h). The CPU front end runs every event that is due between
// instructions and runs the processor no further than the next event's cycle, so an event's
// function runs at the end of the instruction its cycle falls in, with CpuAccessCycle at or
// just past that cycle. An event names its handler by a stable id, never by a pointer, so that
// events go into save states; the handlers are the program's code and are set once for the
// process. The devices of today still update between chunks; cards with timers and interrupts
// schedule here.
#pragma once

#include <array>
#include <cstdint>

// Handler ids: fixed numbers, since save states hold them. The tests use the last ones.
enum : uint16_t {
  kSchedulerHandlerIds = 64,  // ids are 0 to 63
  kSchedulerMouseCard = 5,    // cards/mouse: a vertical blank; data: the slot
  kSchedulerSoundCard = 4,    // the sound card's 6522 timers; data: the card's slot
  kSchedulerTestHandlerFirst = 56,
};

constexpr uint32_t kSchedulerCapacity = 32;  // events waiting at once; more are refused

struct SchedulerEvent {
  uint64_t cycle = 0;
  uint16_t handler = 0;
  uint32_t data = 0;  // the handler's own: which card, which timer
};

// The events waiting (machine/machine.h: Scheduler()), in order of cycle; equal cycles keep the
// order they were added in.
struct SchedulerState {
  std::array<SchedulerEvent, kSchedulerCapacity> events{};
  uint32_t count = 0;
};

// An event's function: `cycle` is the one it was scheduled for, `data` what it was given.
using SchedulerHandler = void (*)(uint64_t cycle, uint32_t data);

// Sets the function of a handler id (null unsets it; events of an unset id are dropped).
void SchedulerSetHandler(uint16_t id, SchedulerHandler handler);
// Schedules `handler` for `cycle`; false (and nothing changes) when the id is out of range or
// the scheduler is full. A cycle already past runs at the next instruction boundary.
bool SchedulerAdd(uint64_t cycle, uint16_t handler, uint32_t data);
// Removes every waiting event of `handler` with `data`.
void SchedulerCancel(uint16_t handler, uint32_t data);

// ---- For the CPU front end ---------------------------------------------------------------

// Runs the events due by now, in order; those they add for now or earlier wait for the next call.
void SchedulerRunDue();
// At most `limit`: the cycles before the next event is due (at least 1).
uint32_t SchedulerCyclesBeforeNext(uint32_t limit);
