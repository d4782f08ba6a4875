// Serial ports as terminal devices: raw mode through termios, modem lines through TIOCMGET.
#include "host/serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

struct Speed {
  uint32_t baudRate;
  speed_t code;
};

constexpr Speed kSpeeds[] = {
    {50, B50},       {75, B75},       {110, B110},     {134, B134},     {150, B150},
    {200, B200},     {300, B300},     {600, B600},     {1200, B1200},   {1800, B1800},
    {2400, B2400},   {4800, B4800},   {9600, B9600},   {19200, B19200}, {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400},
};

constexpr uint8_t kFewestDataBits = 5;
constexpr uint8_t kMostDataBits = 8;
constexpr tcflag_t kWordLengths[] = {CS5, CS6, CS7, CS8};  // by data bits - 5

// A full driver frees room for a byte within one character time, about 91 ms at 110 baud; a port
// that takes nothing for longer (a pseudo-terminal nobody reads) must not stop the machine.
constexpr int kWriteWaitMs = 250;
constexpr int kWritePollMs = 10;

speed_t NearestSpeed(uint32_t baudRate) {
  const Speed* nearest = &kSpeeds[0];
  for (const Speed& speed : kSpeeds) {
    long distance = std::labs(long(speed.baudRate) - long(baudRate));
    if (distance < std::labs(long(nearest->baudRate) - long(baudRate))) nearest = &speed;
  }
  return nearest->code;
}

tcflag_t WordLength(uint8_t dataBits) {
  if (dataBits < kFewestDataBits) dataBits = kFewestDataBits;
  if (dataBits > kMostDataBits) dataBits = kMostDataBits;
  return kWordLengths[dataBits - kFewestDataBits];
}

tcflag_t ParityFlags(uint8_t parity) {
  switch (parity) {
    case ODDPARITY: return PARENB | PARODD;
    case EVENPARITY: return PARENB;
    case MARKPARITY: return PARENB | CMSPAR | PARODD;
    case SPACEPARITY: return PARENB | CMSPAR;
    default: return 0;
  }
}

// A UART's second stop bit is one and a half bits long with 5-bit words, so one and a half
// stop bits are as near as termios can ask for.
tcflag_t StopFlags(uint8_t stopBits) { return stopBits == ONESTOPBIT ? 0 : CSTOPB; }

}  // namespace

int HostSerialOpen(const char* path) {
  int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  termios line{};
  if (tcgetattr(fd, &line) != 0) {  // not a terminal device
    close(fd);
    return -1;
  }
  ioctl(fd, TIOCEXCL);
  cfmakeraw(&line);
  line.c_cflag |= CLOCAL | CREAD;
  line.c_cc[VMIN] = 0;
  line.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &line);
  return fd;
}

void HostSerialConfigure(int port, uint32_t baudRate, uint8_t dataBits, uint8_t parity, uint8_t stopBits) {
  termios line{};
  if (tcgetattr(port, &line) != 0) return;
  line.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
  line.c_cflag |= WordLength(dataBits) | ParityFlags(parity) | StopFlags(stopBits);
  speed_t speed = NearestSpeed(baudRate);
  cfsetispeed(&line, speed);
  cfsetospeed(&line, speed);
  tcsetattr(port, TCSANOW, &line);  // a driver clears what its port cannot do
}

size_t HostSerialRead(int port, uint8_t* bytes, size_t size) {
  ssize_t count;
  do {
    count = read(port, bytes, size);
  } while (count < 0 && errno == EINTR);
  return count > 0 ? size_t(count) : 0;
}

void HostSerialWrite(int port, uint8_t byte) {
  for (int waited = 0; waited <= kWriteWaitMs; waited += kWritePollMs) {
    ssize_t count = write(port, &byte, 1);
    if (count == 1) return;
    if (count < 0 && errno != EAGAIN && errno != EINTR) return;
    pollfd room{port, POLLOUT, 0};
    poll(&room, 1, kWritePollMs);
  }
}

uint32_t HostSerialGetModemLines(int port) {
  int lines = 0;
  if (ioctl(port, TIOCMGET, &lines) != 0) return 0;
  uint32_t status = 0;
  if (lines & TIOCM_CAR) status |= MS_RLSD_ON;
  if (lines & TIOCM_DSR) status |= MS_DSR_ON;
  return status;
}

void HostSerialClose(int port) { close(port); }
