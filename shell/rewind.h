// The rewind ring: the last emulated seconds of the machine as snapshots, for stepping back.
//
// A snapshot is an opaque byte string (a whole save state) stamped with the machine's cycle. The
// program pushes one at most every half emulated second while the machine runs; Rewind calls
// StepBack once a step, showing each snapshot it gives; letting go calls Resume, which makes
// the snapshot last given the newest and drops those after it, and the machine runs on from it.
//   RewindRing ring(kCyclesPerSecond);
//   ring.Push(cycle, state);                  // false: too soon after the newest, not kept
//   RewindSnapshot back;
//   while (key held && ring.StepBack(back)) load back.bytes;
//   ring.Resume();
//
// The newest snapshot is kept whole and each older one as its difference from its successor
// (XOR, then deflated: a running machine changes a few bytes a step, so that is mostly zero).
// Stepping back decodes one difference a step. When the ring holds more bytes than its budget,
// or its oldest snapshot is further from the newest than its age limit, the oldest go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

inline constexpr size_t kRewindDefaultBudget = size_t(64) << 20;
inline constexpr uint64_t kRewindDefaultSeconds = 60;

struct RewindSnapshot {
  uint64_t cycle = 0;
  std::string bytes;
};

class RewindRing {
 public:
  // `cyclesPerSecond` is the machine's emulated clock; snapshots are kept for `seconds` of it,
  // at least half a second apart, in at most `budget` bytes.
  explicit RewindRing(uint64_t cyclesPerSecond, size_t budget = kRewindDefaultBudget,
                      uint64_t seconds = kRewindDefaultSeconds);

  // Keeps `snapshot` as the newest, after resuming wherever StepBack left off. False, and
  // nothing kept, when `cycle` is less than the minimum spacing after the newest's.
  bool Push(uint64_t cycle, std::string_view snapshot);
  // The snapshot before the one last given (the newest at the first step); false, with `out`
  // unchanged, when there is none.
  bool StepBack(RewindSnapshot& out);
  // Drops every snapshot after the one StepBack last gave, which becomes the newest; after no
  // step back it does nothing.
  void Resume();
  // Empties the ring (a reset or a loaded state starts a new history).
  void Clear();

  size_t Count() const { return older_.size() + (hasNewest_ ? 1 : 0); }
  // Bytes the ring holds: the snapshots, their differences and what stepping back decoded.
  size_t MemoryUse() const;
  uint64_t MinimumSpacing() const { return spacing_; }
  uint64_t MaximumAge() const { return maxAge_; }

 private:
  struct Older {
    uint64_t cycle;
    size_t size;         // of the snapshot
    std::string packed;  // its XOR with its successor, deflated
  };

  void Trim();
  std::string Pack(std::string_view older, std::string_view newer);
  bool Unpack(const Older& older, std::string_view newer, std::string& out) const;

  uint64_t spacing_;
  uint64_t maxAge_;
  size_t budget_;
  std::deque<Older> older_;  // oldest first
  size_t packedBytes_ = 0;   // of all of older_'s differences
  bool hasNewest_ = false;
  uint64_t newestCycle_ = 0;
  std::string newest_;
  // While stepping back, the snapshot last given: an index into older_, or older_.size() for
  // the newest.
  bool stepping_ = false;
  size_t position_ = 0;
  RewindSnapshot current_;  // the snapshot at position_ while stepping back
  std::string scratch_;     // the XOR of two snapshots, reused
};
