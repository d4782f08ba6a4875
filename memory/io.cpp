#include "memory/io.h"

#include "cards/slots.h"
#include "devices/joystick.h"
#include "devices/keyboard.h"
#include "devices/speaker.h"
#include "machine/machine.h"
#include "memory/memory.h"
#include "video/scanner.h"
#include "video/video.h"

namespace {

// Short names for the table grids.
constexpr IoHandler UNC = IoReadUnclaimed;
constexpr IoHandler KRD = KeyboardIoReadData;
constexpr IoHandler KCS = KeyboardIoClearStrobe;
constexpr IoHandler MSW = MemoryIoSoftSwitch;
constexpr IoHandler MST = MemoryIoReadStatus;
constexpr IoHandler VSW = VideoIoSwitch;
constexpr IoHandler VBL = VideoIoReadVbl;
constexpr IoHandler VST = VideoIoReadStatus;
constexpr IoHandler SPK = SpeakerIoToggle;
constexpr IoHandler JBT = JoystickIoReadButton;
constexpr IoHandler JPD = JoystickIoReadPaddle;
constexpr IoHandler JTR = JoystickIoTriggerPaddles;
constexpr IoHandler SLR = SlotsIoRead;
constexpr IoHandler SLW = SlotsIoWrite;

// Slot 2's page where the serial card does not answer ($C0A0-$C0AF).
constexpr uint8_t kSlot2IdleValues[16] = {0x58, 0xFC, 0x5B, 0xFF, 0x58, 0xFC, 0x5B, 0xFF,
                                          0x0B, 0x10, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
// The few characters other than a space that an idle bus shows.
constexpr uint8_t kFloatingBusValues[16] = {0x00, 0x2D, 0x2D, 0x30, 0x30, 0x32, 0x32, 0x34,
                                            0x35, 0x39, 0x43, 0x43, 0x43, 0x60, 0x7F, 0x7F};

constexpr uint32_t kSpaceThreshold = 170;  // r at or below it: the bus shows a space

constexpr uint32_t kNoiseLag = kIoNoiseLag;
constexpr uint32_t kNoiseTap = kNoiseLag - 3;  // the ring position 3 values back
constexpr uint32_t kNoiseSeed = 1;
constexpr int64_t kSeedMultiplier = 16807;
constexpr int64_t kSeedModulus = 2147483647;
constexpr int kNoiseWarmUp = 310;  // values dropped after seeding

uint32_t NextNoise(IoNoise& noise) {
  uint32_t& value = noise.ring[noise.next];
  value += noise.ring[(noise.next + kNoiseTap) % kNoiseLag];
  noise.next = (noise.next + 1) % kNoiseLag;
  return value >> 1;
}

uint32_t RandomByte() { return NextNoise(Io().noise) & 0xFF; }

// The byte of main memory the video circuit fetches at the cycle of the access under way.
uint8_t BeamByte() {
  uint32_t frameCycle = VideoScannerFrameCycle(CpuAccessCycle());
  return *MemoryGetMainPointer(VideoScannerAddress(frameCycle, Video().mode, MachineIsApple2e()));
}

// Slots 3 and 4 ($C0B0-$C0CF).
uint8_t UnclaimedSlot3Or4(uint8_t n) {
  uint32_t r = RandomByte();
  if (r >= 16) return 0xA0;
  if (r < 8) return uint8_t(n & 0xF7);
  if (r <= 12) return 0x00;
  return 0xFF;
}

// Slot 5 ($C0D0-$C0DF).
uint8_t UnclaimedSlot5(uint8_t n) {
  uint32_t r = RandomByte();
  if (r >= 0xC0) return 0xC0;
  if (r >= 0x80) return 0x80;
  if (n == 0xD0 || n == 0xDF) return 0x00;
  if (r >= 0x40) return 0x40;
  if (r >= 0x30) return 0x90;
  return 0x00;
}

}  // namespace

// clang-format off
const IoHandler IoReadTable[256] = {
//  x0   x1   x2   x3   x4   x5   x6   x7   x8   x9   xA   xB   xC   xD   xE   xF
   KRD, KRD, KRD, KRD, KRD, KRD, KRD, KRD, KRD, KRD, KRD, KRD, KRD, KRD, KRD, KRD,  // $C00x keyboard
   KCS, MST, MST, MST, MST, MST, MST, MST, MST, VBL, VST, VST, MST, MST, VST, VST,  // $C01x status
   UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC,  // $C02x
   SPK, SPK, SPK, SPK, SPK, SPK, SPK, SPK, SPK, SPK, SPK, SPK, SPK, SPK, SPK, SPK,  // $C03x speaker
   UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC,  // $C04x
   VSW, VSW, VSW, VSW, MSW, MSW, MSW, MSW, UNC, UNC, UNC, UNC, UNC, UNC, VSW, VSW,  // $C05x display
   UNC, JBT, JBT, JBT, JPD, JPD, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC,  // $C06x buttons, paddles
   JTR, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, VST,  // $C07x paddle trigger
   MSW, MSW, MSW, MSW, MSW, MSW, MSW, MSW, MSW, MSW, MSW, MSW, MSW, MSW, MSW, MSW,  // $C08x language card
   SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR,  // $C09x slot 1
   SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR,  // $C0Ax slot 2
   SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR,  // $C0Bx slot 3
   SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR,  // $C0Cx slot 4
   SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR,  // $C0Dx slot 5
   SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR,  // $C0Ex slot 6
   SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR, SLR,  // $C0Fx slot 7
};

const IoHandler IoWriteTable[256] = {
//  x0   x1   x2   x3   x4   x5   x6   x7   x8   x9   xA   xB   xC   xD   xE   xF
   MSW, MSW, MSW, MSW, MSW, MSW, MSW, MSW, MSW, MSW, MSW, MSW, VSW, VSW, VSW, VSW,  // $C00x memory, 80-column
   KCS, KCS, KCS, KCS, KCS, KCS, KCS, KCS, KCS, KCS, KCS, KCS, KCS, KCS, KCS, KCS,  // $C01x strobe
   UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC,  // $C02x
   SPK, SPK, SPK, SPK, SPK, SPK, SPK, SPK, SPK, SPK, SPK, SPK, SPK, SPK, SPK, SPK,  // $C03x speaker
   UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC,  // $C04x
   VSW, VSW, VSW, VSW, MSW, MSW, MSW, MSW, UNC, UNC, UNC, UNC, UNC, UNC, VSW, VSW,  // $C05x display
   UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC,  // $C06x
   JTR, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC,  // $C07x paddle trigger
   MSW, MSW, MSW, MSW, MSW, MSW, MSW, MSW, MSW, MSW, MSW, MSW, MSW, MSW, MSW, MSW,  // $C08x language card
   SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW,  // $C09x slot 1
   SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW,  // $C0Ax slot 2
   SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW,  // $C0Bx slot 3
   SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW,  // $C0Cx slot 4
   SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW,  // $C0Dx slot 5
   SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW,  // $C0Ex slot 6
   SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW, SLW,  // $C0Fx slot 7
};
// clang-format on

IoNoise IoNoiseSeeded() {
  // The first 34 values come from a multiplicative sequence, the last three repeating the first.
  uint32_t first[kNoiseLag + 3];
  first[0] = kNoiseSeed;
  for (uint32_t i = 1; i < kNoiseLag; ++i) {
    int64_t word = kSeedMultiplier * int32_t(first[i - 1]) % kSeedModulus;
    first[i] = uint32_t(word < 0 ? word + kSeedModulus : word);
  }
  for (uint32_t i = kNoiseLag; i < kNoiseLag + 3; ++i) first[i] = first[i - kNoiseLag];
  IoNoise noise{};
  for (uint32_t i = 3; i < kNoiseLag + 3; ++i) noise.ring[i % kNoiseLag] = first[i];
  noise.next = 3;
  for (int i = 0; i < kNoiseWarmUp; ++i) NextNoise(noise);
  return noise;
}

uint8_t IoFloatingBus(int highBit) {
  uint8_t bit7 = highBit ? 0x80 : 0x00;
  if (MachineIsExact()) return uint8_t((BeamByte() & 0x7F) | bit7);
  uint32_t r = RandomByte();
  if (r <= kSpaceThreshold) return uint8_t(0x20 | bit7);
  return uint8_t(kFloatingBusValues[r & 0x0F] | bit7);
}

uint8_t IoIdleBus() { return MachineIsExact() ? BeamByte() : IoFloatingBus(1); }

uint8_t IoReadUnclaimed(uint16_t, uint16_t address, uint8_t, uint8_t) {
  uint8_t n = uint8_t(address);
  if (n >= 0xA0 && n <= 0xAF) return kSlot2IdleValues[n & 0x0F];
  if (MachineIsExact()) return BeamByte();  // slots 3-5 are as idle as the rest
  if (n >= 0xB0 && n <= 0xCF) return UnclaimedSlot3Or4(n);
  if (n >= 0xD0 && n <= 0xDF) return UnclaimedSlot5(n);
  return IoFloatingBus(1);
}

// ---- For tests ---------------------------------------------------------------------------

void IoResetState() { Io() = IoState{}; }
