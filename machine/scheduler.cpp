#include "machine/machine.h"
#include "machine/scheduler.h"

#include <algorithm>

#include "cpu/cpu.h"

namespace {

// The program's code, not the machine's state: the same for every machine.
std::array<SchedulerHandler, kSchedulerHandlerIds> handlers{};

void RemoveAt(uint32_t index) {
  SchedulerState& s = Scheduler();
  std::copy(s.events.begin() + index + 1, s.events.begin() + s.count, s.events.begin() + index);
  --s.count;
}

}  // namespace

void SchedulerSetHandler(uint16_t id, SchedulerHandler handler) {
  if (id < kSchedulerHandlerIds) handlers[id] = handler;
}

bool SchedulerAdd(uint64_t cycle, uint16_t handler, uint32_t data) {
  SchedulerState& s = Scheduler();
  if (handler >= kSchedulerHandlerIds || s.count == kSchedulerCapacity) return false;
  auto end = s.events.begin() + s.count;
  auto at = std::upper_bound(s.events.begin(), end, cycle,
                             [](uint64_t c, const SchedulerEvent& event) { return c < event.cycle; });
  std::copy_backward(at, end, end + 1);
  *at = {cycle, handler, data};
  ++s.count;
  Cpu().stopRun = true;  // the running budget may reach past the new event
  return true;
}

void SchedulerCancel(uint16_t handler, uint32_t data) {
  SchedulerState& s = Scheduler();
  for (uint32_t i = s.count; i-- > 0;)
    if (s.events[i].handler == handler && s.events[i].data == data) RemoveAt(i);
}

void SchedulerRunDue() {
  SchedulerState& s = Scheduler();
  if (s.count == 0) return;
  uint64_t now = CpuAccessCycle();
  // Only the events due when the call began: one that adds itself for now cannot hold it up.
  uint32_t due = 0;
  while (due < s.count && s.events[due].cycle <= now) ++due;
  for (; due > 0 && s.count > 0 && s.events[0].cycle <= now; --due) {
    SchedulerEvent event = s.events[0];
    RemoveAt(0);  // before the handler runs, so that what it adds comes after it
    Cpu().eventCycle = event.cycle;  // a line the event pulls was pulled then
    if (handlers[event.handler]) handlers[event.handler](event.cycle, event.data);
    Cpu().eventCycle = kCpuNoEvent;
  }
}

uint32_t SchedulerCyclesBeforeNext(uint32_t limit) {
  const SchedulerState& s = Scheduler();
  if (s.count == 0) return limit;
  uint64_t due = s.events[0].cycle, now = CpuAccessCycle();
  if (due <= now) return 1;
  return uint32_t(std::min<uint64_t>(due - now, limit));
}
