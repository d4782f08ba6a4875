// The host's serial ports: open a device, set its line, move bytes, read its modem lines.
//
// A port is opened for the emulation alone (no other program may open it after us), never
// becomes the controlling terminal, and never waits: opens and writes do not wait for carrier,
// reads return at once with what has arrived. Every failure after the open is silent.
#pragma once

#include <cstddef>
#include <cstdint>

// Parity of HostSerialConfigure.
enum : uint8_t {
  NOPARITY = 0,
  ODDPARITY = 1,
  EVENPARITY = 2,
  MARKPARITY = 3,
  SPACEPARITY = 4,
};

// Stop bits of HostSerialConfigure.
enum : uint8_t {
  ONESTOPBIT = 0,
  ONE5STOPBITS = 1,
  TWOSTOPBITS = 2,
};

// The modem lines HostSerialGetModemLines reports, combined with '|'.
enum : uint32_t {
  MS_DSR_ON = 0x0020,   // data set ready
  MS_RLSD_ON = 0x0080,  // carrier detect
};

// Opens the serial device at `path` (an existing terminal device) in raw mode; returns a
// handle, or -1 when it cannot be opened.
int HostSerialOpen(const char* path);
// Sets speed, word length, parity and stop bits, each as near as the port can take them.
void HostSerialConfigure(int port, uint32_t baudRate, uint8_t dataBits, uint8_t parity, uint8_t stopBits);
// Reads up to `size` bytes that have arrived, without waiting; returns how many (0: none).
size_t HostSerialRead(int port, uint8_t* bytes, size_t size);
// Sends one byte once the driver has room for it; a port that takes nothing loses it.
void HostSerialWrite(int port, uint8_t byte);
// MS_RLSD_ON and MS_DSR_ON as the lines stand; a device that cannot report them gives 0.
uint32_t HostSerialGetModemLines(int port);
void HostSerialClose(int port);
