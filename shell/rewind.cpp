#include "shell/rewind.h"

#include <zlib.h>

#include <algorithm>
#include <utility>

namespace {

// Differences are mostly zero, which the fastest level packs nearly as well as the best.
constexpr int kDeflateLevel = Z_BEST_SPEED;
constexpr uint64_t kStepsPerSecond = 2;  // the ring keeps at most one snapshot a half second

// `into` XOR `with`, byte by byte over their common length.
void Xor(std::string& into, std::string_view with) {
  size_t common = std::min(into.size(), with.size());
  for (size_t i = 0; i < common; ++i) into[i] = char(into[i] ^ with[i]);
}

}  // namespace

RewindRing::RewindRing(uint64_t cyclesPerSecond, size_t budget, uint64_t seconds)
    : spacing_(cyclesPerSecond / kStepsPerSecond), maxAge_(cyclesPerSecond * seconds), budget_(budget) {}

bool RewindRing::Push(uint64_t cycle, std::string_view snapshot) {
  Resume();
  if (hasNewest_ && (cycle < newestCycle_ || cycle - newestCycle_ < spacing_)) return false;
  if (hasNewest_) {
    std::string packed = Pack(newest_, snapshot);
    packedBytes_ += packed.size();
    older_.push_back({newestCycle_, newest_.size(), std::move(packed)});
  }
  newest_.assign(snapshot);
  newestCycle_ = cycle;
  hasNewest_ = true;
  Trim();
  return true;
}

bool RewindRing::StepBack(RewindSnapshot& out) {
  if (!hasNewest_) return false;
  if (!stepping_) {
    stepping_ = true;
    position_ = older_.size();
    current_ = {newestCycle_, newest_};
  } else {
    if (position_ == 0) return false;
    const Older& older = older_[position_ - 1];
    if (!Unpack(older, current_.bytes, scratch_)) return false;
    current_.bytes.swap(scratch_);
    current_.cycle = older.cycle;
    --position_;
  }
  out = current_;
  return true;
}

void RewindRing::Resume() {
  if (!stepping_) return;
  stepping_ = false;
  if (position_ < older_.size()) {
    for (size_t i = position_; i < older_.size(); ++i) packedBytes_ -= older_[i].packed.size();
    older_.resize(position_);
    newest_ = std::move(current_.bytes);
    newestCycle_ = current_.cycle;
  }
  current_ = {};
}

void RewindRing::Clear() {
  older_.clear();
  packedBytes_ = 0;
  hasNewest_ = false;
  newestCycle_ = 0;
  newest_ = {};
  stepping_ = false;
  position_ = 0;
  current_ = {};
  scratch_ = {};
}

size_t RewindRing::MemoryUse() const {
  return newest_.size() + current_.bytes.size() + scratch_.size() + packedBytes_ +
         older_.size() * sizeof(Older);
}

// Drops the oldest while the ring is over its budget or its age; the newest always stays.
void RewindRing::Trim() {
  auto drop = [this] {
    packedBytes_ -= older_.front().packed.size();
    older_.pop_front();
  };
  while (!older_.empty() && newestCycle_ - older_.front().cycle > maxAge_) drop();
  while (!older_.empty() && MemoryUse() > budget_) drop();
}

std::string RewindRing::Pack(std::string_view older, std::string_view newer) {
  scratch_.assign(older);
  Xor(scratch_, newer);
  uLongf size = compressBound(uLong(scratch_.size()));
  std::string packed(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(scratch_.data()),
                uLong(scratch_.size()), kDeflateLevel) != Z_OK)
    return {};  // only for want of memory: that step then cannot be decoded, and StepBack stops there
  return std::string(packed.data(), size);  // a copy of its own size, so the ring holds no slack
}

bool RewindRing::Unpack(const Older& older, std::string_view newer, std::string& out) const {
  out.assign(older.size, '\0');
  uLongf size = uLongf(older.size);
  if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(older.packed.data()),
                 uLong(older.packed.size())) != Z_OK ||
      size != older.size)
    return false;
  Xor(out, newer);
  return true;
}
