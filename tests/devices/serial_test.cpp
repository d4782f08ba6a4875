// The serial card against a pseudo-terminal that stands in for COM1: the test holds the master
// side and its own descriptor of the slave device, which the card opens by name.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "devices/serial.h"
#include "disk/disk.h"
#include "host/headless/headless.h"
#include "host/serial.h"
#include "machine/machine.h"
#include "memory/io.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "tests/support/test_support.h"

namespace {

constexpr uint16_t kQuietPc = 0x0300;
constexpr uint16_t kSwitches1 = 0xC0A1;
constexpr uint16_t kSwitches2 = 0xC0A2;
constexpr uint16_t kData = 0xC0A8;
constexpr uint16_t kStatus = 0xC0A9;
constexpr uint16_t kCommand = 0xC0AA;
constexpr uint16_t kControl = 0xC0AB;
// The disk's switches act on being accessed, so the test only reads these addresses and ignores
// the values.
constexpr uint16_t kDiskMotorOff = 0xC0E8;
constexpr uint16_t kDiskMotorOn = 0xC0E9;
constexpr uint16_t kDiskDrive1 = 0xC0EA;

// Status: transmitter ready, and a pseudo-terminal has neither carrier nor data set ready.
constexpr uint8_t kStatusIdle = 0x70;
// 0x78 is the idle status 0x70 with bit 3 (0x08) added, the bit that announces a received byte.
constexpr uint8_t kStatusByteWaiting = 0x78;

// The last count that still leaves the port open: SerialUpdate(2000000) keeps it, and one cycle
// more closes it.
constexpr uint32_t kIdleLimit = 2000000;
constexpr auto kPatience = std::chrono::seconds(5);  // a pty hands bytes on through a work queue

// The handlers are found by the low byte of the address, so 0xC0A9 uses entry 0xA9. The third
// argument tells a read (0) from a write (1). WriteIo drops the handler's result; a test that
// needs it must call the table itself.
uint8_t ReadIo(uint16_t address) { return IoReadTable[address & 0xFF](kQuietPc, address, 0, 0); }
void WriteIo(uint16_t address, uint8_t value) { IoWriteTable[address & 0xFF](kQuietPc, address, 1, value); }

// Stores the setting and lets the card read it, as the shell does at each pass.
void SetPortNumber(uint32_t number) {
  SettingsWriteNumber("Configuration", "Serial Port", 1, number);
  ShellReadSerialSettings();
}
void SetCom1Device(const std::string& path) {
  SettingsWriteString("Preferences", "COM1 Device", 1, path.c_str());
  ShellReadSerialSettings();
}

class SerialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This must come before the settings are written below, so that they land in this test's own
    // folder.
    setenv("VINTRA_CONFIG_DIR", folder.Path().c_str(), 1);
    char name[PATH_MAX] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    // Without O_NONBLOCK the read in ReceiveFromCard would hang as soon as poll timed out with
    // nothing to fetch.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    device = name;
    SetCom1Device(device);
    SetPortNumber(1);
  }

  void TearDown() override {
    MachineSelect(&ProcessMachine());
    SerialReset();
    close(slave);
    close(master);
  }

  // Descriptors of this process open on the slave device, apart from the test's own.
  int CardHandles() const {
    // Each entry in /proc/self/fd is a link to what the descriptor has open, so counting the links
    // that equal the device path counts the opens of the slave.
    int count = 0;
    DIR* fds = opendir("/proc/self/fd");
    if (!fds) {
      ADD_FAILURE() << "cannot list /proc/self/fd";
      return -1;
    }
    while (dirent* entry = readdir(fds)) {
      std::string link = std::string("/proc/self/fd/") + entry->d_name;
      char target[PATH_MAX] = {};
      // readlink adds no terminator; the zeroed buffer and the byte held back supply it.
      ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
      if (n > 0 && device == target) ++count;
    }
    closedir(fds);
    // One match is the test's own slave descriptor, so 0 means that the card has the port closed
    // and 1 that it holds it open once.
    return count - 1;
  }

  termios Line() const {
    termios line{};
    tcgetattr(slave, &line);
    return line;
  }

  speed_t Speed() const {
    termios line = Line();
    return cfgetospeed(&line);
  }

  // Changes the speed behind the card's back, so that a later programming of the port shows.
  void ForceSpeed(speed_t speed) const {
    // This goes through the test's own descriptor, but line settings belong to the terminal and
    // not to a descriptor, so the card's port changes too while the card's registers know nothing
    // of it.
    termios line = Line();
    cfsetospeed(&line, speed);
    cfsetispeed(&line, speed);
    tcsetattr(slave, TCSANOW, &line);
  }

  // Sends bytes to the card and waits until they are in the slave's input queue.
  void SendToCard(const std::vector<uint8_t>& bytes) const {
    // The card must have opened the port before this is called. Until then the terminal is in its
    // line-by-line mode, where bytes without a line end do not count as readable and control
    // characters such as 0x03 are acted on instead of delivered.
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (Waiting() < bytes.size() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(Waiting(), bytes.size());
  }

  // Bytes in the slave's input queue that nobody has read yet.
  size_t Waiting() const {
    int count = 0;
    ioctl(slave, FIONREAD, &count);
    return size_t(count);
  }

  // What the card sent, once `count` bytes have come or the patience ran out.
  std::vector<uint8_t> ReceiveFromCard(size_t count) const {
    // The result may be shorter than asked for after a timeout, or longer if more bytes came at
    // once; the caller's comparison with the expected bytes catches both.
    std::vector<uint8_t> bytes;
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (bytes.size() < count && std::chrono::steady_clock::now() < deadline) {
      pollfd ready{master, POLLIN, 0};
      poll(&ready, 1, 10);
      uint8_t buffer[64];
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
  }

  TestFolder folder;
  int master = -1;
  int slave = -1;
  std::string device;
};

// ---- Opening -----------------------------------------------------------------------------

TEST_F(SerialTest, FirstAccessOpensTheDeviceRawExclusiveAndWithoutWaitingForCarrier) {
  EXPECT_EQ(CardHandles(), 0);
  EXPECT_EQ(ReadIo(kStatus), kStatusIdle);
  EXPECT_EQ(CardHandles(), 1);

  termios line = Line();
  EXPECT_TRUE(line.c_cflag & CLOCAL);
  EXPECT_FALSE(line.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_FALSE(line.c_iflag & (ICRNL | IXON));
  EXPECT_FALSE(line.c_oflag & OPOST);
  EXPECT_EQ(line.c_cc[VMIN], 0);
  EXPECT_EQ(line.c_cc[VTIME], 0);
  EXPECT_EQ(cfgetospeed(&line), B19200);  // the control register's power-on $1F
  // The exclusive flag also belongs to the terminal, so it can be asked for through the test's
  // descriptor although the card set it.
  int exclusive = 0;
  ASSERT_EQ(ioctl(slave, TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 1);

  ReadIo(kData);
  ReadIo(kCommand);
  EXPECT_EQ(CardHandles(), 1);  // one port, kept open
}

struct NoPortCase {
  const char* name;
  uint32_t portNumber;
  const char* device;  // nullptr: the test's pseudo-terminal
};

// In the first case the device is the working pseudo-terminal, so the port number 0 alone must
// keep the card from opening it.
const NoPortCase kNoPortCases[] = {
    {"no port chosen", 0, nullptr},
    {"a device that does not exist", 1, "/nonexistent/ttyX"},
    {"a folder", 1, "/tmp"},
    {"a device that is no terminal", 1, "/dev/null"},
    {"a file", 1, ""},  // the test folder's "plain"
};

TEST_F(SerialTest, WithoutAPortTheCardReadsIdleAndLosesWrites) {
  for (const NoPortCase& c : kNoPortCases) {
    SCOPED_TRACE(c.name);
    SetPortNumber(c.portNumber);
    if (!c.device) SetCom1Device(device);
    else if (!*c.device) SetCom1Device(folder.Write("plain", {0x41}));
    else SetCom1Device(c.device);

    WriteIo(kControl, 0x1E);
    WriteIo(kCommand, 0x60);
    WriteIo(kData, 'A');
    EXPECT_EQ(ReadIo(kData), 0x00);
    EXPECT_EQ(ReadIo(kStatus), kStatusIdle);
    EXPECT_EQ(ReadIo(kCommand), 0x00);
    EXPECT_EQ(ReadIo(kControl), 0x00);
    EXPECT_EQ(CardHandles(), 0);

    // The next access tries again, and the lost writes were not stored.
    SetPortNumber(1);
    SetCom1Device(device);
    // This read opens the port. Had the lost 0x1E been stored, it would come back here and the
    // speed below would be 9600 instead of 19200.
    EXPECT_EQ(ReadIo(kControl), 0x1F);
    EXPECT_EQ(ReadIo(kCommand), 0x00);
    EXPECT_EQ(CardHandles(), 1);
    EXPECT_EQ(Speed(), B19200);
    SerialReset();
  }
}

// ---- Data --------------------------------------------------------------------------------

TEST_F(SerialTest, BytesWrittenToTheDataRegisterArriveInOrderUnchanged) {
  // The list holds values that a terminal might treat specially. With output processing on, for
  // example, the 0x0A could arrive as 0x0D 0x0A.
  const std::vector<uint8_t> sent = {'H', 'i', 0x0D, 0x0A, 0x00, 0x03, 0x11, 0x13, 0x7F, 0xFF};
  for (uint8_t byte : sent) WriteIo(kData, byte);
  EXPECT_EQ(ReceiveFromCard(sent.size()), sent);
}

TEST_F(SerialTest, ReceivedBytesComeOutOnePerReadWithStatusBit3) {
  EXPECT_EQ(ReadIo(kStatus), kStatusIdle);  // opens the port before anything is sent
  // The final 0x00 looks the same as the value read when nothing is waiting; only the status 0x78
  // before it shows that it is a real byte.
  const std::vector<uint8_t> sent = {0x0D, 'b', 'c', 0x0A, 0x03, 0x04, 0x11, 0x13, 0x7F, 0xFF, 0x00};
  SendToCard(sent);

  for (size_t i = 0; i < sent.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ReadIo(kStatus), kStatusByteWaiting);
    EXPECT_EQ(ReadIo(kData), sent[i]);
    if (i == 0) {
      // Of the 11 bytes sent, 3 must still be in the host's queue after the first status and data
      // reads; the card holds the other 7 not yet read.
      EXPECT_EQ(Waiting(), sent.size() - 8);  // eight bytes were fetched at once
    }
  }
  EXPECT_EQ(ReadIo(kStatus), kStatusIdle);
  EXPECT_EQ(ReadIo(kData), 0x00);
}

TEST_F(SerialTest, AStatusWriteReadsTheStatusAndKeepsTheWaitingByte) {
  ReadIo(kStatus);
  SendToCard({'x'});
  // The table is called directly because the value returned by the write handler is what is being
  // tested.
  EXPECT_EQ(IoWriteTable[kStatus & 0xFF](kQuietPc, kStatus, 1, 0xFF), kStatusByteWaiting);
  EXPECT_EQ(ReadIo(kData), 'x');
}

// ---- The line ----------------------------------------------------------------------------

struct Write {
  uint16_t address;
  uint8_t value;
};

struct LineCase {
  std::vector<Write> writes;
  SerialLineSettings line;  // what the registers ask for
  speed_t speed;            // what the pseudo-terminal shows
  // The host has a single flag for more than one stop bit, so 1.5 stop bits are expected to set it
  // as well.
  bool twoStopBitsOnHost;
};

// In the control value, bits 0-3 give the speed, bits 5-6 the data bits (00 is 8, 01 is 7, 10 is
// 6, 11 is 5) and bit 7 asks for longer stop bits. So 0xEF is 19200 baud, 5 data bits and 1.5 stop
// bits. Parity alters what bit 7 means: 8 data bits get a second stop bit only with parity, and 5
// data bits get 2 instead of 1.5. The last case uses 0x9D because it differs from 0x9E but selects
// 9600 too, leaving only the stop bits to change.
const LineCase kLineCases[] = {
    // writes                              baud   data parity      stop           speed   CSTOPB
    {{{kControl, 0x1E}},                       {9600, 8, NOPARITY, ONESTOPBIT},    B9600,  false},
    {{{kControl, 0x9E}},                       {9600, 8, NOPARITY, ONESTOPBIT},    B9600,  false},
    {{{kCommand, 0x60}, {kControl, 0x9E}},     {9600, 8, EVENPARITY, TWOSTOPBITS}, B9600,  true},
    {{{kControl, 0xBF}},                       {19200, 7, NOPARITY, TWOSTOPBITS},  B19200, true},
    {{{kControl, 0xC8}},                       {1200, 6, NOPARITY, TWOSTOPBITS},   B1200,  true},
    {{{kControl, 0xEF}},                       {19200, 5, NOPARITY, ONE5STOPBITS}, B19200, true},
    {{{kCommand, 0x20}, {kControl, 0xEF}},     {19200, 5, ODDPARITY, TWOSTOPBITS}, B19200, true},
    {{{kControl, 0x66}},                       {300, 5, NOPARITY, ONESTOPBIT},     B300,   false},
    // The command register changes the parity only; the stop bits wait for a control write.
    {{{kControl, 0x9E}, {kCommand, 0x60}},     {9600, 8, EVENPARITY, ONESTOPBIT},  B9600,  false},
    {{{kControl, 0x9E}, {kCommand, 0x60}, {kControl, 0x9D}},
                                               {9600, 8, EVENPARITY, TWOSTOPBITS}, B9600,  true},
};

TEST_F(SerialTest, ControlAndCommandRegistersSetTheLine) {
  for (size_t i = 0; i < std::size(kLineCases); ++i) {
    const LineCase& c = kLineCases[i];
    SCOPED_TRACE(i);
    for (const Write& w : c.writes) WriteIo(w.address, w.value);
    uint8_t command = 0x00, control = 0x1F;  // the power-on values, then the last written
    // The conditional picks the variable to assign, so each register ends up with the last value
    // written to it.
    for (const Write& w : c.writes) (w.address == kCommand ? command : control) = w.value;
    EXPECT_EQ(ReadIo(kCommand), command);
    EXPECT_EQ(ReadIo(kControl), control);
    SerialLineSettings line = SerialGetLineSettings();
    EXPECT_EQ(line.baudRate, c.line.baudRate);
    EXPECT_EQ(line.dataBits, c.line.dataBits);
    EXPECT_EQ(line.parity, c.line.parity);
    EXPECT_EQ(line.stopBits, c.line.stopBits);
    termios host = Line();
    EXPECT_EQ(cfgetospeed(&host), c.speed);
    EXPECT_EQ(cfgetispeed(&host), c.speed);
    EXPECT_EQ((host.c_cflag & CSTOPB) != 0, c.twoStopBitsOnHost);
    // The next case counts on the power-on registers, both for the line it expects and for the
    // values assumed above.
    SerialReset();
  }
}

TEST_F(SerialTest, ControlBits0To3ChooseTheSpeed) {
  struct SpeedCase {
    uint32_t baudRate;
    speed_t code;
  };
  // The index is the value of bits 0-3. Several values share a speed: $D and $E, for instance,
  // both give 9600.
  const SpeedCase kBySpeedBits[16] = {
      // $0-$3
      {110, B110}, {110, B110}, {110, B110}, {110, B110},
      // $4-$7
      {110, B110}, {110, B110}, {300, B300}, {600, B600},
      // $8-$B
      {1200, B1200}, {2400, B2400}, {2400, B2400}, {4800, B4800},
      // $C-$F
      {4800, B4800}, {9600, B9600}, {9600, B9600}, {19200, B19200},
  };
  for (uint8_t bits = 0; bits < 16; ++bits) {
    SCOPED_TRACE(int(bits));
    // No entry in the table gives 50 baud. Without this, a write that failed to program the port
    // would go unnoticed between neighbours with the same speed, such as $0 and $1.
    ForceSpeed(B50);  // whatever the card asks for next must replace it
    WriteIo(kControl, bits);
    EXPECT_EQ(ReadIo(kControl), bits);
    EXPECT_EQ(SerialGetLineSettings().baudRate, kBySpeedBits[bits].baudRate);
    termios host = Line();
    EXPECT_EQ(cfgetospeed(&host), kBySpeedBits[bits].code);
  }
}

TEST_F(SerialTest, CommandBits5To7ChooseTheParity) {
  struct Parity {
    uint8_t command;
    uint8_t parity;
    tcflag_t hostFlags;  // of PARODD and CMSPAR, which a pty keeps (it always clears PARENB)
  };
  // Bit 5 turns parity on and bits 6-7 choose the kind. 0x3F has bit 5 set and bits 6-7 clear,
  // which is odd parity; 0xDF has bits 6-7 set but bit 5 clear, which is none.
  const Parity kCases[] = {
      {0x20, ODDPARITY, PARODD},
      {0x60, EVENPARITY, 0},
      {0xA0, MARKPARITY, PARODD | CMSPAR},
      {0xE0, SPACEPARITY, CMSPAR},
      {0x3F, ODDPARITY, PARODD},  // bits 0-4 have no effect
      {0xDF, NOPARITY, 0},        // bit 5 clear: no parity whatever bits 6-7 say
      {0x00, NOPARITY, 0},
  };
  for (const Parity& c : kCases) {
    SCOPED_TRACE(int(c.command));
    // Mark parity sets both host flags, so the cases that expect fewer must clear them. For 0xA0
    // itself, space parity goes first and PARODD has to be added.
    WriteIo(kCommand, c.command == 0xA0 ? 0xE0 : 0xA0);  // another parity first
    WriteIo(kCommand, c.command);
    EXPECT_EQ(ReadIo(kCommand), c.command);
    EXPECT_EQ(SerialGetLineSettings().parity, c.parity);
    EXPECT_EQ(Line().c_cflag & (PARODD | CMSPAR), c.hostFlags);
  }
}

TEST_F(SerialTest, TheSameValueTwiceProgramsThePortOnce) {
  WriteIo(kControl, 0x1E);
  WriteIo(kCommand, 0x60);
  // The registers ask for 9600, so a speed still at 300 after the repeated writes proves that the
  // port was left alone.
  ForceSpeed(B300);
  WriteIo(kControl, 0x1E);
  WriteIo(kCommand, 0x60);
  ReadIo(kControl);
  ReadIo(kCommand);
  EXPECT_EQ(Speed(), B300);

  // 0x1D selects 9600 just as 0x1E does: it is the register value that is compared, not the
  // resulting speed.
  WriteIo(kControl, 0x1D);  // a new value does program it
  EXPECT_EQ(Speed(), B9600);
  ForceSpeed(B300);
  // A new command value programs the whole line, so the speed returns to 9600 although only the
  // parity was changed.
  WriteIo(kCommand, 0x20);
  EXPECT_EQ(Speed(), B9600);
}

TEST_F(SerialTest, ThePowerOnValuesWrittenAgainDoNotProgramThePort) {
  // Opening programs the port with the power-on line, so the speed is forced only afterwards;
  // otherwise the opening would overwrite it.
  ReadIo(kStatus);
  ForceSpeed(B300);
  WriteIo(kControl, 0x1F);
  WriteIo(kCommand, 0x00);
  EXPECT_EQ(Speed(), B300);
}

// ---- Idle close --------------------------------------------------------------------------

TEST_F(SerialTest, ThePortClosesJustOver2000000IdleCyclesAndReopensWithTheSameLine) {
  WriteIo(kControl, 0x1E);
  WriteIo(kCommand, 0x60);
  SerialUpdate(kIdleLimit);
  EXPECT_EQ(CardHandles(), 1);
  SerialUpdate(1);
  EXPECT_EQ(CardHandles(), 0);

  // The speed is changed while the card has the port closed, so finding 9600 later shows that
  // reopening applied the kept registers.
  ForceSpeed(B300);
  EXPECT_EQ(ReadIo(kStatus), kStatusIdle);
  EXPECT_EQ(CardHandles(), 1);
  EXPECT_EQ(Speed(), B9600);
  EXPECT_EQ(ReadIo(kControl), 0x1E);
  EXPECT_EQ(ReadIo(kCommand), 0x60);
  EXPECT_EQ(SerialGetLineSettings().parity, EVENPARITY);
}

TEST_F(SerialTest, EveryRegisterAccessRestartsTheIdleCount) {
  const uint16_t kRegisters[] = {kData, kStatus, kCommand, kControl};
  ReadIo(kStatus);
  for (uint16_t address : kRegisters) {
    SCOPED_TRACE(address);
    SerialUpdate(kIdleLimit);
    ReadIo(address);
    SerialUpdate(kIdleLimit);
    EXPECT_EQ(CardHandles(), 1);
  }
  SerialUpdate(kIdleLimit);
  WriteIo(kData, 'z');
  SerialUpdate(kIdleLimit);
  EXPECT_EQ(CardHandles(), 1);
}

TEST_F(SerialTest, TheSwitchesReadZeroAndLeaveTheIdleCountAlone) {
  for (uint32_t portNumber : {0u, 1u}) {
    SetPortNumber(portNumber);
    EXPECT_EQ(ReadIo(kSwitches1), 0x00);
    EXPECT_EQ(ReadIo(kSwitches2), 0x00);
    EXPECT_EQ(CardHandles(), 0);  // they open nothing
  }
  ReadIo(kStatus);
  SerialUpdate(kIdleLimit - 10);
  ReadIo(kSwitches1);
  ReadIo(kSwitches2);
  // The cycles add up to 1999990 + 11 = 2000001, just over the limit. Had the switch reads
  // restarted the count, it would stand at 11 and the port would still be open.
  SerialUpdate(11);
  EXPECT_EQ(CardHandles(), 0);
}

TEST_F(SerialTest, ASpinningDiskKeepsThePortOpen) {
  ReadIo(kStatus);
  ReadIo(kDiskMotorOn);
  ReadIo(kDiskDrive1);
  ASSERT_TRUE(DiskIsSpinning());
  SerialUpdate(kIdleLimit + 1);
  EXPECT_EQ(CardHandles(), 1);

  // The spinning disk restarted the count, so closing takes the full idle time again.
  ReadIo(kDiskMotorOff);
  ASSERT_FALSE(DiskIsSpinning());
  // If the cycles spent with the disk spinning had been kept, this call would already close the
  // port.
  SerialUpdate(kIdleLimit);
  EXPECT_EQ(CardHandles(), 1);
  SerialUpdate(1);
  EXPECT_EQ(CardHandles(), 0);
}

TEST_F(SerialTest, NothingIsCountedWhileThePortIsClosed) {
  SerialUpdate(kIdleLimit);
  ReadIo(kStatus);
  // If the cycles from before the opening carried over, this one would make 2000001 and close the
  // port.
  SerialUpdate(1);
  EXPECT_EQ(CardHandles(), 1);
}

// ---- Reset, port choice, shutdown --------------------------------------------------------

TEST_F(SerialTest, ResetClosesThePortAndRestoresThePowerOnState) {
  WriteIo(kControl, 0x1E);
  WriteIo(kCommand, 0x60);
  SendToCard({'a', 'b', 'c'});
  // Reading 'a' fetched all three bytes from the host, as the empty queue below confirms, so the
  // reset has to discard 'b' and 'c' from the card's own buffer.
  EXPECT_EQ(ReadIo(kData), 'a');  // 'b' and 'c' now wait in the card
  ASSERT_EQ(Waiting(), 0u);

  SerialReset();
  EXPECT_EQ(CardHandles(), 0);
  EXPECT_EQ(ReadIo(kStatus), kStatusIdle);
  EXPECT_EQ(ReadIo(kData), 0x00);
  EXPECT_EQ(ReadIo(kControl), 0x1F);
  EXPECT_EQ(ReadIo(kCommand), 0x00);
  EXPECT_EQ(Speed(), B19200);
  EXPECT_EQ(SerialGetLineSettings().parity, NOPARITY);
}

TEST_F(SerialTest, ThePortNumberComesFromTheSettingAndOutlivesAReset) {
  EXPECT_EQ(SerialGetPort(), 1u);
  TestFolder empty;  // no settings at all: the number read before stays
  setenv("VINTRA_CONFIG_DIR", empty.Path().c_str(), 1);
  ShellReadSerialSettings();
  EXPECT_EQ(SerialGetPort(), 1u);
  SerialReset();
  EXPECT_EQ(SerialGetPort(), 1u);
}

TEST_F(SerialTest, ThePortCanBeChangedOnlyWhileItIsClosed) {
  ShellSetSerialPort(nullptr, 3);
  EXPECT_EQ(SerialGetPort(), 3u);
  EXPECT_TRUE(HeadlessGetMessageBoxes().empty());

  ShellSetSerialPort(nullptr, 1);
  ReadIo(kStatus);
  ShellSetSerialPort(nullptr, 2);
  EXPECT_EQ(SerialGetPort(), 1u);
  EXPECT_EQ(CardHandles(), 1);
  ASSERT_EQ(HeadlessGetMessageBoxes().size(), 1u);
  const HeadlessMessageBox& box = HeadlessGetMessageBoxes().front();
  EXPECT_EQ(box.text, "You cannot change the serial port while it is in use.");
  EXPECT_EQ(box.caption, "Configuration");
  EXPECT_EQ(box.style & 0xF0u, unsigned(MB_ICONWARNING));

  SerialUpdate(kIdleLimit + 1);  // closed again: now the change is taken
  ShellSetSerialPort(nullptr, 0);
  EXPECT_EQ(SerialGetPort(), 0u);
  EXPECT_EQ(ReadIo(kStatus), kStatusIdle);
  EXPECT_EQ(CardHandles(), 0);
}

struct ShutdownCase {
  const char* name;
  uint8_t control;
  uint8_t command;
  bool idleClosedFirst;
  // B300 here means that the shutdown did not program the port, and B19200 that it did.
  speed_t speedLeft;  // ForceSpeed(B300) just before the shutdown
};

// The shutdown programs the port only if the registers ask for something other than 19200 baud
// without parity. 0xC0 leaves bit 5 clear, so it still means no parity. In the case closed for
// idleness, the shutdown must open the port again to restore the line, then close it.
const ShutdownCase kShutdownCases[] = {
    {"at 9600 baud", 0x1E, 0x00, false, B19200},
    {"with parity", 0x1F, 0x20, false, B19200},
    {"at 9600 baud, closed for idleness", 0x1E, 0x00, true, B19200},
    {"at the power-on line: not programmed again", 0x1F, 0x00, false, B300},
    {"parity bits without parity on", 0x1F, 0xC0, false, B300},
};

TEST_F(SerialTest, ShutdownLeavesTheHostPortAt19200WithoutParityAndClosed) {
  for (const ShutdownCase& c : kShutdownCases) {
    SCOPED_TRACE(c.name);
    WriteIo(kControl, c.control);
    WriteIo(kCommand, c.command);
    if (c.idleClosedFirst) SerialUpdate(kIdleLimit + 1);
    ForceSpeed(B300);
    SerialDestroy();
    EXPECT_EQ(CardHandles(), 0);
    termios host = Line();
    EXPECT_EQ(cfgetospeed(&host), c.speedLeft);
    if (c.speedLeft == B19200) {
      EXPECT_EQ(host.c_cflag & (CSTOPB | PARODD | CMSPAR), 0u);
    }
    SerialReset();
  }
}

TEST_F(SerialTest, ShutdownWithoutAPortOpensNothing) {
  // 9600 baud would normally make the shutdown reopen the port and restore its line. With the port
  // number set to 0 after the idle close, there is nothing to open and the forced speed must
  // survive.
  WriteIo(kControl, 0x1E);
  SerialUpdate(kIdleLimit + 1);
  SetPortNumber(0);
  ForceSpeed(B300);
  SerialDestroy();
  EXPECT_EQ(Speed(), B300);
  EXPECT_EQ(CardHandles(), 0);
}

// ---- Two machines ------------------------------------------------------------------------

// The host's port is one, the registers and a byte received but not yet read are each machine's.
TEST_F(SerialTest, TheRegistersAndAReceivedByteStayWithTheirMachine) {
  WriteIo(kControl, 0x1E);
  SendToCard({'X'});
  ASSERT_EQ(ReadIo(kStatus), kStatusByteWaiting);

  Machine other;
  MachineSelect(&other);
  EXPECT_EQ(ReadIo(kControl), 0x1F);
  EXPECT_EQ(SerialGetLineSettings().baudRate, 19200u);
  EXPECT_EQ(ReadIo(kStatus), kStatusIdle);

  MachineSelect(&ProcessMachine());
  EXPECT_EQ(ReadIo(kControl), 0x1E);
  EXPECT_EQ(SerialGetLineSettings().baudRate, 9600u);
  EXPECT_EQ(ReadIo(kData), 'X');
}

}  // namespace
