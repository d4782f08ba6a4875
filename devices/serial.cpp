// The serial card: register accesses become calls on the host's serial port.
#include "devices/serial.h"

#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "disk/disk.h"
#include "machine/machine.h"
#include "host/host.h"
#include "host/serial.h"

namespace {

// Data, status, command and control accesses start in BeginAccess, which zeroes the idle count and
// opens the host port on demand; if that fails, the handler returns a fixed value and the access
// has no further effect. Received bytes wait in a small buffer in SerialState, which data and
// status accesses refill and data reads drain. Command and control writes are decoded into line
// settings there, and ProgramPort passes them to the host. SerialUpdate closes an idle port, but
// the settings outlive it, so OpenPort can program them again.
constexpr int kClosed = -1;
constexpr uint32_t kNoPortNumber = 0;
constexpr size_t kReceiveSize = kSerialReceiveSize;

constexpr uint32_t kIdleCheckCycles = 1000000;  // from here on, carrier or a spinning disk keep it open
constexpr uint32_t kIdleCloseCycles = 2000000;

// Taken from SerialState's own defaults, so LineAtPowerOn cannot drift from what SerialReset
// restores.
constexpr uint32_t kBaudRatePowerOn = SerialState{}.baudRate;
constexpr uint8_t kDataBitsPowerOn = SerialState{}.dataBits;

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
// 0x10 | 0x20 | 0x40 = 0x70: ready to send, so a program waiting to transmit is not held up.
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

constexpr const char* kDefaultDevicePrefix = "/dev/ttyS";  // COM1 is /dev/ttyS0


// The host's side, not the machine: the open port and which one the setting names.
int hostPort = kClosed;
uint32_t portNumber = kNoPortNumber;  // a setting, not card state: a reset keeps it
std::map<uint32_t, std::string> devices;  // the settings naming COMn's device, as handed in

// ---- The port ----------------------------------------------------------------------------

std::string DevicePath(uint32_t number) {
  // A device named by the settings wins; otherwise port 3 becomes /dev/ttyS2. The number must not
  // be 0, which would wrap in the subtraction; OpenPort returns before that.
  auto named = devices.find(number);
  if (named != devices.end()) return named->second;
  return kDefaultDevicePrefix + std::to_string(number - 1);
}

// Sends all four settings together and needs an open port.
void ProgramPort() {
  SerialState& c = Serial();
  HostSerialConfigure(hostPort, c.baudRate, c.dataBits, c.parity, c.stopBits);
}

bool OpenPort() {
  if (hostPort != kClosed) return true;
  if (portNumber == kNoPortNumber) return false;
  // A failed open leaves hostPort at kClosed, so the next register access tries again.
  hostPort = HostSerialOpen(DevicePath(portNumber).c_str());
  if (hostPort == kClosed) return false;
  ProgramPort();
  return true;
}

void ClosePort() {
  if (hostPort == kClosed) return;
  HostSerialClose(hostPort);
  hostPort = kClosed;
}

// Every register access starts here; false when there is no port to pass it to.
bool BeginAccess() {
  Serial().idleCycles = 0;
  return OpenPort();
}

void FillReceiveBuffer() {
  SerialState& c = Serial();
  // The host read fills the array from its start, so it must wait until the buffer is empty or it
  // would overwrite unread bytes.
  if (c.receivedCount == 0) c.receivedCount = HostSerialRead(hostPort, c.received, kReceiveSize);
}

// ---- Line settings -----------------------------------------------------------------------

uint8_t ParityOf(uint8_t command) {
  if (!(command & kParityOn)) return NOPARITY;
  // The shift leaves just bits 6-7, so the index stays within 0-3: command 0x60 has parity on and
  // gives 1, EVENPARITY.
  return kParityModes[command >> kParityModeShift];
}

uint8_t StopBitsOf(uint8_t control, uint8_t dataBits, uint8_t parity) {
  if (!(control & kExtraStopBit)) return ONESTOPBIT;
  bool withParity = parity != NOPARITY;
  if (dataBits == kMostDataBits) return withParity ? TWOSTOPBITS : ONESTOPBIT;
  // Control 0xE0 selects 5 data bits and the extra stop bit: one and a half without parity, two
  // with it.
  if (dataBits == kFewestDataBits && !withParity) return ONE5STOPBITS;
  return TWOSTOPBITS;
}

bool LineAtPowerOn() {
  SerialState& c = Serial();
  return c.baudRate == kBaudRatePowerOn && c.dataBits == kDataBitsPowerOn && c.parity == NOPARITY &&
         c.stopBits == ONESTOPBIT;
}

}  // namespace

// ---- Operations --------------------------------------------------------------------------

void SerialUsePort(uint32_t port) { portNumber = port; }

void SerialSetDevices(std::map<uint32_t, std::string> named) { devices = std::move(named); }

uint32_t SerialGetPort() { return portNumber; }

bool SerialSetPort(uint32_t port) {
  // Tests the open port, not the number, so a change is accepted again once an idle port has been
  // closed.
  if (hostPort != kClosed) return false;
  portNumber = port;
  return true;
}

void SerialUpdate(uint32_t cycles) {
  SerialState& c = Serial();
  if (hostPort == kClosed) return;
  c.idleCycles += cycles;
  if (c.idleCycles <= kIdleCheckCycles) return;
  // Asked only past the first threshold; a carrier or spinning disk restarts the count, putting
  // the next check more than 1,000,000 cycles away.
  if ((HostSerialGetModemLines(hostPort) & MS_RLSD_ON) || DiskIsSpinning()) {
    c.idleCycles = 0;
    return;
  }
  if (c.idleCycles <= kIdleCloseCycles) return;
  ClosePort();
  c.idleCycles = 0;
}

void SerialReset() {
  ClosePort();
  // Received bytes not yet read are dropped here too.
  Serial() = SerialState{};
}

void SerialDestroy() {
  if (!LineAtPowerOn()) {
    // The reset has to close the port first, since OpenPort returns early on an open one without
    // programming it.
    SerialReset();
    OpenPort();  // programs the power-on line, so that the host port is left with it
  }
  ClosePort();
}

// ---- I/O handlers ------------------------------------------------------------------------

uint8_t SerialIoSwitches(uint16_t, uint16_t, uint8_t, uint8_t) { return 0x00; }

uint8_t SerialIoReadData(uint16_t, uint16_t, uint8_t, uint8_t) {
  SerialState& c = Serial();
  if (!BeginAccess()) return kNoPortRead;
  FillReceiveBuffer();
  // Looks the same as a received $00; status bit 3 tells them apart.
  if (c.receivedCount == 0) return 0x00;
  uint8_t byte = c.received[0];
  --c.receivedCount;
  // The count is already lowered, so exactly the remaining bytes move: with 3 waiting, 2 shift
  // down. The ranges overlap, hence memmove.
  std::memmove(c.received, c.received + 1, c.receivedCount);
  return byte;
}

uint8_t SerialIoWriteData(uint16_t, uint16_t, uint8_t, uint8_t value) {
  if (BeginAccess()) HostSerialWrite(hostPort, value);
  return 0x00;
}

uint8_t SerialIoStatus(uint16_t, uint16_t, uint8_t, uint8_t) {
  SerialState& c = Serial();
  if (!BeginAccess()) return kStatusNoPort;
  // Fetching here lets a program that polls status before reading data see that a byte has
  // arrived.
  FillReceiveBuffer();
  uint32_t lines = HostSerialGetModemLines(hostPort);
  uint8_t status = kStatusTransmitterReady;
  if (c.receivedCount != 0) status |= kStatusReceived;
  // Both modem bits are inverted: set means the line is off. With both lines on and a byte
  // waiting, the status is 0x18.
  if (!(lines & MS_RLSD_ON)) status |= kStatusNoCarrier;
  if (!(lines & MS_DSR_ON)) status |= kStatusNoDataSetReady;
  return status;
}

uint8_t SerialIoCommand(uint16_t, uint16_t, uint8_t write, uint8_t value) {
  SerialState& c = Serial();
  if (!BeginAccess()) return kNoPortRead;
  // Rewriting the same value does not reprogram the host port.
  if (write && value != c.command) {
    c.command = value;
    c.parity = ParityOf(value);  // the stop bits follow only a control write
    ProgramPort();
  }
  return c.command;
}

uint8_t SerialIoControl(uint16_t, uint16_t, uint8_t write, uint8_t value) {
  SerialState& c = Serial();
  if (!BeginAccess()) return kNoPortRead;
  if (write && value != c.control) {
    c.control = value;
    c.baudRate = kBaudRates[value & kSpeedMask];
    c.dataBits = kDataBits[(value >> kWordLengthShift) & kWordLengthMask];
    // Needs the new dataBits, so it comes after them, and uses the parity of the last command
    // write. Control 0xBE gives 9600 baud, 7 data bits and two stop bits.
    c.stopBits = StopBitsOf(value, c.dataBits, c.parity);
    ProgramPort();
  }
  return c.control;
}

// ---- For tests ---------------------------------------------------------------------------

void SerialResetState() {
  // SerialReset keeps the port number and device names, so they are cleared separately.
  SerialReset();
  portNumber = kNoPortNumber;
  devices.clear();
}

// Reports the decoded settings without asking the host, so it also works while the port is closed.
SerialLineSettings SerialGetLineSettings() {
  const SerialState& c = Serial();
  return {c.baudRate, c.dataBits, c.parity, c.stopBits};
}
