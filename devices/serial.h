// The serial card in slot 2: its registers at $C0A8-$C0AB pass through to a host serial port.
//
// The port number (0 none, n = COMn) is the per-user setting "Configuration" / "Serial Port",
// which the shell reads at each pass and hands in with SerialUsePort; the configuration dialog
// changes it with SerialSetPort (through the shell, which tells the user why it was refused) and
// saves SerialGetPort. COMn is the device named by the per-user value "Preferences" /
// "COMn Device", which the shell reads with it and hands in with SerialSetDevices, else
// /dev/ttyS(n-1).
//
// The first register access opens the port and programs it from the control and command
// registers; SerialUpdate closes it again after 2,000,000 cycles without an access (unless
// carrier is on or a disk spins), so that other programs can use it meanwhile, and the next
// access reopens it with the same settings. Without a port the card reads as one with nothing
// received and no modem lines, and writes to it are lost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "host/serial.h"

constexpr size_t kSerialReceiveSize = 8;  // bytes fetched from the port at most per host read

// The part of the machine that is the serial card (machine/machine.h: Serial()): its registers,
// the line they program and the bytes received but not yet read. The host's port is not in it.
struct SerialState {
  uint32_t idleCycles = 0;  // since the last register access, while the port is open
  uint8_t command = 0x00;
  uint8_t control = 0x1F;
  uint32_t baudRate = 19200;
  uint8_t dataBits = 8;
  uint8_t parity = NOPARITY;
  uint8_t stopBits = ONESTOPBIT;
  uint8_t received[kSerialReceiveSize] = {};
  size_t receivedCount = 0;
};

// ---- Operations --------------------------------------------------------------------------

// Makes `port` the port number in force, open or not (the setting read at a pass's start).
void SerialUsePort(uint32_t port);
// The devices the settings name, by port number, for the ports opened from now on.
void SerialSetDevices(std::map<uint32_t, std::string> named);
// The port number in force: 0 none, n = COMn.
uint32_t SerialGetPort();
// Changes the port number, unless the port is open: then the old number stays and it is false.
bool SerialSetPort(uint32_t port);
// Once per time slice, with the cycles the slice ran: counts the idle time of an open port.
void SerialUpdate(uint32_t cycles);
// After a power-on reset: closes the port and restores every register and the line; the port
// number stays.
void SerialReset();
// At shutdown: leaves the host port at 19200 baud, 8 data bits, no parity, one stop bit, and
// closed.
void SerialDestroy();

// ---- I/O handlers ------------------------------------------------------------------------

// $C0A1-$C0A2 read: the card's DIP switches, $00; opens nothing and leaves the idle count alone.
uint8_t SerialIoSwitches(uint16_t pc, uint16_t address, uint8_t write, uint8_t value);
// $C0A8 read: the next received byte, $00 when none.
uint8_t SerialIoReadData(uint16_t pc, uint16_t address, uint8_t write, uint8_t value);
// $C0A8 write: sends the byte; reads $00.
uint8_t SerialIoWriteData(uint16_t pc, uint16_t address, uint8_t write, uint8_t value);
// $C0A9 read or write: bit 3 a received byte waits, bit 4 always set, bit 5 no carrier, bit 6
// data set not ready.
uint8_t SerialIoStatus(uint16_t pc, uint16_t address, uint8_t write, uint8_t value);
// $C0AA read or write: the command register; bits 5-7 choose the parity.
uint8_t SerialIoCommand(uint16_t pc, uint16_t address, uint8_t write, uint8_t value);
// $C0AB read or write: the control register; bits 0-3 the speed, 5-6 the data bits, 7 the stop
// bits.
uint8_t SerialIoControl(uint16_t pc, uint16_t address, uint8_t write, uint8_t value);

// ---- For tests ---------------------------------------------------------------------------

// SerialReset, and the port number back to 0 (none), as at process start.
void SerialResetState();

// The line the registers ask for, as the port is programmed with it (parity and stop bits as
// host/serial.h numbers them).
struct SerialLineSettings {
  uint32_t baudRate;
  uint8_t dataBits;
  uint8_t parity;
  uint8_t stopBits;
};
SerialLineSettings SerialGetLineSettings();
