// The serial card: register accesses become calls on the host's serial port.
#include "devices/serial.h"

#include <cstring>
#include <string>

#include "disk/disk.h"
#include "host/host.h"
#include "host/serial.h"
#include "shell/settings.h"

namespace {

constexpr int kClosed = -1;
constexpr uint32_t kNoPortNumber = 0;
constexpr size_t kReceiveSize = 8;  // bytes fetched from the port at most per host read
constexpr size_t kDevicePathSize = 4096;  // a longer value could not name an openable device

constexpr uint32_t kIdleCheckCycles = 1000000;  // from here on, carrier or a spinning disk keep it open
constexpr uint32_t kIdleCloseCycles = 2000000;

constexpr uint8_t kCommandPowerOn = 0x00;
// Must decode to the line defaults below, because a reset copies both without recalculating: low
// bits $F select 19200, bits 5-6 are 0 for 8 data bits, and bit 7 is clear for one stop bit.
constexpr uint8_t kControlPowerOn = 0x1F;
constexpr uint32_t kBaudRatePowerOn = 19200;
constexpr uint8_t kDataBitsPowerOn = 8;

// Control register.
constexpr uint8_t kSpeedMask = 0x0F;
constexpr int kWordLengthShift = 5;
constexpr uint8_t kWordLengthMask = 0x03;
constexpr uint8_t kExtraStopBit = 0x80;

// Command register.
constexpr uint8_t kParityOn = 0x20;
constexpr int kParityModeShift = 6;

// Status register.
constexpr uint8_t kStatusReceived = 0x08;
constexpr uint8_t kStatusTransmitterReady = 0x10;
constexpr uint8_t kStatusNoCarrier = 0x20;
constexpr uint8_t kStatusNoDataSetReady = 0x40;
// $70, the same value SerialIoStatus builds for an open port with nothing received and both modem
// lines off.
constexpr uint8_t kStatusNoPort = kStatusTransmitterReady | kStatusNoCarrier | kStatusNoDataSetReady;

constexpr uint8_t kNoPortRead = 0x00;

constexpr uint32_t kBaudRates[16] = {
    // by control bits 0-3
    110,  110,  110,  110,    // $0-$3
    110,  110,  300,  600,    // $4-$7
    1200, 2400, 2400, 4800,   // $8-$B
    4800, 9600, 9600, 19200,  // $C-$F
};
constexpr uint8_t kDataBits[4] = {8, 7, 6, 5};  // by control bits 5-6
constexpr uint8_t kFewestDataBits = 5;
constexpr uint8_t kMostDataBits = 8;
constexpr uint8_t kParityModes[4] = {ODDPARITY, EVENPARITY, MARKPARITY, SPACEPARITY};  // by command bits 6-7

constexpr const char* kPortSection = "Configuration";
constexpr const char* kPortSetting = "Serial Port";
constexpr const char* kDeviceSection = "Preferences";
constexpr const char* kDefaultDevicePrefix = "/dev/ttyS";  // COM1 is /dev/ttyS0

constexpr const char* kInUseCaption = "Configuration";
constexpr const char* kInUseText = "You cannot change the serial port while it is in use.";

// The register bytes sit beside the line settings derived from them. Only the command and control
// handlers recompute the derived fields, so both sets of defaults have to agree.
struct Card {
  int port = kClosed;
  uint32_t idleCycles = 0;
  uint8_t command = kCommandPowerOn;
  uint8_t control = kControlPowerOn;
  uint32_t baudRate = kBaudRatePowerOn;
  uint8_t dataBits = kDataBitsPowerOn;
  uint8_t parity = NOPARITY;
  uint8_t stopBits = ONESTOPBIT;
  uint8_t received[kReceiveSize] = {};
  size_t receivedCount = 0;
};

Card card;
uint32_t portNumber = kNoPortNumber;  // a setting, not card state: a reset keeps it

// ---- The port ----------------------------------------------------------------------------

std::string DevicePath(uint32_t number) {
  std::string name = "COM" + std::to_string(number) + " Device";
  char path[kDevicePathSize];
  if (SettingsReadString(kDeviceSection, name.c_str(), SETTINGS_PER_USER, path, sizeof path)) return path;
  // The number must be at least 1, which OpenPort ensures; 0 would wrap around in the unsigned
  // subtraction. COM3 without a setting gives /dev/ttyS2.
  return kDefaultDevicePrefix + std::to_string(number - 1);
}

// Needs an open port; both callers make sure of that first.
void ProgramPort() {
  HostSerialConfigure(card.port, card.baudRate, card.dataBits, card.parity, card.stopBits);
}

// A failed open leaves the port at kClosed, so the next register access tries again. A fresh
// handle is programmed at once, since the card may hold settings from before an idle close.
bool OpenPort() {
  if (card.port != kClosed) return true;
  if (portNumber == kNoPortNumber) return false;
  card.port = HostSerialOpen(DevicePath(portNumber).c_str());
  if (card.port == kClosed) return false;
  ProgramPort();
  return true;
}

// Touches nothing but the handle: registers, line settings and bytes already fetched survive, so a
// reopened port carries on where it stopped.
void ClosePort() {
  if (card.port == kClosed) return;
  HostSerialClose(card.port);
  card.port = kClosed;
}

// Every register access starts here; false when there is no port to pass it to.
bool BeginAccess() {
  card.idleCycles = 0;
  return OpenPort();
}

void FillReceiveBuffer() {
  // Refills only once the buffer is empty; reading earlier would overwrite bytes the program has
  // not taken yet.
  if (card.receivedCount == 0) card.receivedCount = HostSerialRead(card.port, card.received, kReceiveSize);
}

// ---- Line settings -----------------------------------------------------------------------

uint8_t ParityOf(uint8_t command) {
  if (!(command & kParityOn)) return NOPARITY;
  // Shifting an 8-bit value by 6 leaves 0-3, so the index stays inside the table. Command $60 has
  // bit 5 set and gives index 1, even parity.
  return kParityModes[command >> kParityModeShift];
}

uint8_t StopBitsOf(uint8_t control, uint8_t dataBits, uint8_t parity) {
  if (!(control & kExtraStopBit)) return ONESTOPBIT;
  bool withParity = parity != NOPARITY;
  if (dataBits == kMostDataBits) return withParity ? TWOSTOPBITS : ONESTOPBIT;
  // Control $E0 selects 5 data bits with bit 7 set: one and a half stop bits without parity, two
  // with it.
  if (dataBits == kFewestDataBits && !withParity) return ONE5STOPBITS;
  return TWOSTOPBITS;
}

// Compares the derived line, not the register bytes: control $0F counts as power-on too, as it
// yields the same line as $1F.
bool LineAtPowerOn() {
  return card.baudRate == kBaudRatePowerOn && card.dataBits == kDataBitsPowerOn && card.parity == NOPARITY &&
         card.stopBits == ONESTOPBIT;
}

}  // namespace

// ---- Operations --------------------------------------------------------------------------

void SerialReadPortSetting() { SettingsReadNumber(kPortSection, kPortSetting, SETTINGS_PER_USER, &portNumber); }

void SerialWritePortSetting() { SettingsWriteNumber(kPortSection, kPortSetting, SETTINGS_PER_USER, portNumber); }

uint32_t SerialGetPort() { return portNumber; }

void SerialSetPort(HostWindow owner, uint32_t port) {
  if (card.port != kClosed) {
    HostMessageBox(kInUseText, kInUseCaption, MB_OK | MB_ICONWARNING, owner);
    return;
  }
  portNumber = port;
}

void SerialUpdate(uint32_t cycles) {
  if (card.port == kClosed) return;
  card.idleCycles += cycles;
  if (card.idleCycles <= kIdleCheckCycles) return;
  // Tested before the close limit, so carrier or a spinning disk wins even when one long slice
  // passes both limits. With slices of 600,000 cycles and neither present, the second and third
  // only check and the fourth, at 2,400,000, closes the port.
  if ((HostSerialGetModemLines(card.port) & MS_RLSD_ON) || DiskIsSpinning()) {
    card.idleCycles = 0;
    return;
  }
  if (card.idleCycles <= kIdleCloseCycles) return;
  ClosePort();
  card.idleCycles = 0;
}

void SerialReset() {
  // Has to come before the assignment, which would overwrite the handle while the host port is
  // still open.
  ClosePort();
  card = Card{};
}

void SerialDestroy() {
  if (!LineAtPowerOn()) {
    // The reset also closes the port, without which OpenPort would return early and program
    // nothing. A port already closed for idleness is reopened here too, because its line settings
    // were kept.
    SerialReset();
    OpenPort();  // programs the power-on line, so that the host port is left with it
  }
  ClosePort();
}

// ---- I/O handlers ------------------------------------------------------------------------

uint8_t SerialIoSwitches(uint16_t, uint16_t, uint8_t, uint8_t) { return 0x00; }

uint8_t SerialIoReadData(uint16_t, uint16_t, uint8_t, uint8_t) {
  if (!BeginAccess()) return kNoPortRead;
  FillReceiveBuffer();
  if (card.receivedCount == 0) return 0x00;
  uint8_t byte = card.received[0];
  // Lowered first so that the move covers just the bytes that remain: with 3 received, 2 shift
  // down to the front.
  --card.receivedCount;
  std::memmove(card.received, card.received + 1, card.receivedCount);
  return byte;
}

uint8_t SerialIoWriteData(uint16_t, uint16_t, uint8_t, uint8_t value) {
  if (BeginAccess()) HostSerialWrite(card.port, value);
  return 0x00;
}

uint8_t SerialIoStatus(uint16_t, uint16_t, uint8_t, uint8_t) {
  if (!BeginAccess()) return kStatusNoPort;
  // Fetches waiting bytes so that bit 3 is current; they stay buffered until SerialIoReadData
  // takes them. A waiting byte with both modem lines on reads $18.
  FillReceiveBuffer();
  uint32_t lines = HostSerialGetModemLines(card.port);
  uint8_t status = kStatusTransmitterReady;
  if (card.receivedCount != 0) status |= kStatusReceived;
  if (!(lines & MS_RLSD_ON)) status |= kStatusNoCarrier;
  if (!(lines & MS_DSR_ON)) status |= kStatusNoDataSetReady;
  return status;
}

uint8_t SerialIoCommand(uint16_t, uint16_t, uint8_t write, uint8_t value) {
  if (!BeginAccess()) return kNoPortRead;
  // Rewriting the same value does not reprogram the host port. Without a port the write never gets
  // here, so the register keeps its old value.
  if (write && value != card.command) {
    card.command = value;
    card.parity = ParityOf(value);  // the stop bits follow only a control write
    ProgramPort();
  }
  return card.command;
}

uint8_t SerialIoControl(uint16_t, uint16_t, uint8_t write, uint8_t value) {
  if (!BeginAccess()) return kNoPortRead;
  if (write && value != card.control) {
    card.control = value;
    card.baudRate = kBaudRates[value & kSpeedMask];
    card.dataBits = kDataBits[(value >> kWordLengthShift) & kWordLengthMask];
    // Depends on the data bits set just above and on the parity from the last command write.
    // Control $3E gives 9600 baud, 7 data bits and one stop bit.
    card.stopBits = StopBitsOf(value, card.dataBits, card.parity);
    ProgramPort();
  }
  return card.control;
}

// ---- For tests ---------------------------------------------------------------------------

void SerialResetState() {
  SerialReset();
  portNumber = kNoPortNumber;
}

SerialLineSettings SerialGetLineSettings() { return {card.baudRate, card.dataBits, card.parity, card.stopBits}; }
