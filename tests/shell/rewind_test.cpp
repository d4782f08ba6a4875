#include "shell/rewind.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kRate = 1'000'000;  // cycles per emulated second
constexpr uint64_t kHalfSecond = kRate / 2;
constexpr size_t kSnapshotSize = 64 * 1024;
constexpr int kChangesPerStep = 16;

// Snapshots as a running machine makes them: each the one before with a few bytes changed.
std::vector<std::string> Snapshots(int count, size_t size = kSnapshotSize) {
  std::vector<std::string> snapshots;
  std::string state(size, '\0');
  uint32_t seed = 2027;
  for (char& byte : state) {  // bytes that do not pack: only the differences between snapshots do
    seed = seed * 1103515245u + 12345u;
    byte = char(seed >> 24);
  }
  for (int i = 0; i < count; ++i) {
    for (int c = 0; c < kChangesPerStep; ++c) {
      seed = seed * 1103515245u + 12345u;
      state[(seed >> 8) % state.size()] = char(seed >> 24);
    }
    snapshots.push_back(state);
  }
  return snapshots;
}

uint64_t CycleOf(size_t index) { return 1000 + index * kHalfSecond; }

void PushAll(RewindRing& ring, const std::vector<std::string>& snapshots) {
  for (size_t i = 0; i < snapshots.size(); ++i) ASSERT_TRUE(ring.Push(CycleOf(i), snapshots[i])) << i;
}

// Steps back through the whole ring, checking each snapshot against `snapshots` from `newest`
// down; the count of steps made.
size_t StepBackThrough(RewindRing& ring, const std::vector<std::string>& snapshots, size_t newest) {
  size_t steps = 0;
  RewindSnapshot back;
  while (ring.StepBack(back)) {
    size_t index = newest - steps;
    EXPECT_EQ(back.cycle, CycleOf(index));
    EXPECT_TRUE(back.bytes == snapshots[index]) << "snapshot " << index << " differs";
    ++steps;
  }
  return steps;
}

// The snapshot `steps` steps back.
RewindSnapshot StepsBack(RewindRing& ring, int steps) {
  RewindSnapshot back;
  for (int i = 0; i < steps; ++i) EXPECT_TRUE(ring.StepBack(back)) << "step " << i + 1;
  return back;
}

TEST(RewindTest, SteppingBackGivesEverySnapshotBackByteForByte) {
  std::vector<std::string> snapshots = Snapshots(40);
  RewindRing ring(kRate);
  PushAll(ring, snapshots);
  EXPECT_EQ(ring.Count(), 40u);
  EXPECT_EQ(StepBackThrough(ring, snapshots, 39), 40u);

  RewindSnapshot back{7, "untouched"};
  EXPECT_FALSE(ring.StepBack(back)) << "nothing before the oldest";
  EXPECT_EQ(back.cycle, 7u);
  EXPECT_EQ(back.bytes, "untouched");
}

TEST(RewindTest, SnapshotsMayGrowAndShrink) {
  std::vector<std::string> snapshots = {std::string(1000, 'a'), std::string(3000, 'b'), "", std::string(10, 'c'),
                                        std::string(2000, 'd')};
  snapshots[1][2999] = 'z';
  RewindRing ring(kRate);
  PushAll(ring, snapshots);
  EXPECT_EQ(StepBackThrough(ring, snapshots, snapshots.size() - 1), snapshots.size());
}

TEST(RewindTest, OlderSnapshotsAreHeldAsSmallDifferences) {
  RewindRing ring(kRate);
  PushAll(ring, Snapshots(40));
  // 40 whole snapshots would be 2.5 MiB; the differences of 16 bytes each are far smaller.
  EXPECT_LT(ring.MemoryUse(), 4 * kSnapshotSize);
  EXPECT_GE(ring.MemoryUse(), kSnapshotSize);
}

TEST(RewindTest, ASnapshotCloserThanHalfASecondIsRefused) {
  RewindRing ring(kRate);
  EXPECT_EQ(ring.MinimumSpacing(), kHalfSecond);
  EXPECT_TRUE(ring.Push(5'000'000, "first"));
  EXPECT_FALSE(ring.Push(5'000'000 + kHalfSecond - 1, "too soon"));
  EXPECT_FALSE(ring.Push(4'000'000, "before the newest"));
  EXPECT_EQ(ring.Count(), 1u);
  EXPECT_TRUE(ring.Push(5'000'000 + kHalfSecond, "second"));
  EXPECT_EQ(ring.Count(), 2u);
  RewindSnapshot back;
  ASSERT_TRUE(ring.StepBack(back));
  EXPECT_EQ(back.bytes, "second");
}

TEST(RewindTest, SnapshotsOlderThanTheAgeLimitGo) {
  RewindRing ring(kRate);
  EXPECT_EQ(ring.MaximumAge(), 60 * kRate);
  std::vector<std::string> snapshots = Snapshots(141, 256);  // 70 seconds of them
  PushAll(ring, snapshots);
  // The newest is at 70 s; those from 10 s on are within 60 s of it.
  EXPECT_EQ(ring.Count(), 121u);
  EXPECT_EQ(StepBackThrough(ring, snapshots, 140), 121u);

  RewindRing shortRing(2 * kRate, kRewindDefaultBudget, 5);  // a 2 MHz clock, 5 seconds
  for (int i = 0; i <= 30; ++i) ASSERT_TRUE(shortRing.Push(uint64_t(i) * kRate, "s"));
  EXPECT_EQ(shortRing.Count(), 11u);  // 20 to 30 million: 5 seconds at 2 MHz
}

TEST(RewindTest, TheBudgetDropsTheOldestAndKeepsTheNewest) {
  std::vector<std::string> snapshots = Snapshots(60);
  // The newest whole, a work buffer of the same size, and room for some of the differences.
  const size_t budget = 2 * kSnapshotSize + 4000;
  RewindRing ring(kRate, budget);
  PushAll(ring, snapshots);
  EXPECT_LE(ring.MemoryUse(), budget);
  size_t kept = ring.Count();
  EXPECT_GT(kept, 2u);
  EXPECT_LT(kept, 60u);
  EXPECT_EQ(StepBackThrough(ring, snapshots, 59), kept);

  RewindRing tiny(kRate, 1);
  PushAll(tiny, snapshots);
  EXPECT_EQ(tiny.Count(), 1u) << "the newest stays, whatever the budget";
  EXPECT_EQ(StepBackThrough(tiny, snapshots, 59), 1u);
}

TEST(RewindTest, ResumingFromAStepBackDropsTheNewerSnapshots) {
  std::vector<std::string> snapshots = Snapshots(10);
  RewindRing ring(kRate);
  PushAll(ring, snapshots);
  ASSERT_EQ(StepsBack(ring, 4).cycle, CycleOf(6));
  ring.Resume();
  EXPECT_EQ(ring.Count(), 7u);

  // The machine runs on from snapshot 6: the next push is half a second after it.
  std::string next = snapshots[6];
  next[0] = 'N';
  EXPECT_FALSE(ring.Push(CycleOf(6) + kHalfSecond - 1, next));
  ASSERT_TRUE(ring.Push(CycleOf(7), next));
  EXPECT_EQ(ring.Count(), 8u);
  EXPECT_EQ(StepsBack(ring, 1).bytes, next);
  EXPECT_EQ(StepBackThrough(ring, snapshots, 6), 7u);
}

TEST(RewindTest, APushWhileSteppedBackResumesFromThere) {
  std::vector<std::string> snapshots = Snapshots(6);
  RewindRing ring(kRate);
  PushAll(ring, snapshots);
  ASSERT_EQ(StepsBack(ring, 3).cycle, CycleOf(3));
  ASSERT_TRUE(ring.Push(CycleOf(4), snapshots[4]));  // the machine ran on from 3 to 4 again; 5 is gone
  EXPECT_EQ(ring.Count(), 5u);
  EXPECT_EQ(StepBackThrough(ring, snapshots, 4), 5u);
}

TEST(RewindTest, AnEmptyRingStepsBackToNothing) {
  RewindRing ring(kRate);
  RewindSnapshot back{3, "untouched"};
  EXPECT_FALSE(ring.StepBack(back));
  ring.Resume();
  EXPECT_EQ(ring.Count(), 0u);
  EXPECT_EQ(back.bytes, "untouched");

  PushAll(ring, Snapshots(3));
  ASSERT_TRUE(ring.StepBack(back));
  ring.Clear();
  EXPECT_EQ(ring.Count(), 0u);
  EXPECT_EQ(ring.MemoryUse(), 0u);
  EXPECT_FALSE(ring.StepBack(back));
  EXPECT_TRUE(ring.Push(0, "a new history")) << "a cleared ring takes any cycle";
}

}  // namespace
