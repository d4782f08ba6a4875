/*
 * Moves the user's choices between the settings store and the globals that the subsystems read,
 * and runs the sequences that start, reset and stop the emulated machine. A pass begins by loading
 * those globals, then starts the subsystems, so a choice that is merely stored waits for a later
 * pass. The dialog-facing calls try a change on the subsystem first and show a message box when it
 * is refused. RestartRequested links one pass to the next: it decides at the stop whether the
 * disks outlive the pass. The data folders have to be found before anything is loaded from them.
 */
#include "shell/shell.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "cards/harddisk/harddisk_card.h"
#include "cards/registry.h"
#include "cards/slots.h"
#include "cpu/cpu.h"
#include "debugger/debugger.h"
#include "devices/joystick.h"
#include "devices/serial.h"
#include "devices/speaker.h"
#include "disk/boot_rom.h"
#include "disk/disk.h"
#include "disk/image.h"
#include "frame/frame.h"
#include "host/host.h"
#include "memory/memory.h"
#include "shell/calibration.h"
#include "shell/pacing.h"
#include "shell/settings.h"
#include "video/display.h"
#include "video/palette.h"
#include "video/video.h"

uint32_t AppMode = MODE_LOGO;
// ShellStopSubsystems reads this to decide whether the disks stay, and the next ShellBeginPass
// clears it.
bool RestartRequested = false;

namespace {

// The strings from here on that name sections and values are the keys inside the INI files. Change
// one and whatever users have saved under the old key is no longer found, so the default applies
// instead.
constexpr const char* kConfiguration = "Configuration";
constexpr const char* kComputerValue = "Computer Emulation";
constexpr const char* kCpuTimingValue = "CPU Timing";
constexpr const char* kDiskRomValue = "Disk II ROM";
constexpr const char* kHardDiskCaption = "Hard Disk";

// Units count from 0 but the stored names from 1: unit 0 is "Hard Disk 1".
std::string HardDiskValue(int unit) { return "Hard Disk " + std::to_string(unit + 1); }
constexpr const char* kJoystickValue = "Joystick Emulation";
constexpr const char* kSoundValue = "Sound Emulation";
constexpr const char* kCustomSpeedValue = "Custom Speed";
constexpr const char* kSpeedValue = "Emulation Speed";
constexpr const char* kMonochromeValue = "Monochrome Video";
constexpr const char* kMonochromeColorValue = "Monochrome Color";
constexpr const char* kTelevisionValue = "Television Color";
constexpr const char* kScanLinesValue = "Scan Lines";
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr const char* kSerialPortValue = "Serial Port";
constexpr uint32_t kDialogPorts = 4;  // COM1-COM4, which the configuration dialog offers
constexpr const char* kCalibration = "Calibration";
constexpr const char* kPacketSizeValue = "Wave Packet Size";
constexpr const char* kPreferences = "Preferences";
constexpr const char* kStartingDirectory = "Starting Directory";
constexpr size_t kPathSize = 4096;  // the host's longest path, with its terminating zero
// Where an installed program's data lies from its own folder, and the user's own data folder
// under the desktop's data folder.
constexpr const char* kSharedDataFolder = "../share/vintra/";
constexpr const char* kUserDataFolder = "vintra/";
constexpr size_t kCardNameSize = 64;  // longer than any card's name
constexpr const char* kSlotsCaption = "Configuration";

// Slot numbers go into the name unchanged, without the shift by one that HardDiskValue makes.
std::string SlotValue(uint32_t slot) { return "Slot " + std::to_string(slot); }

// A flag setting read over its variable: any non-zero number is on.
void ReadFlag(const char* name, bool& flag) {
  // Starts from the flag's present state, so a missing or unreadable value leaves the flag as it
  // was.
  uint32_t value = flag;
  SettingsReadNumber(kConfiguration, name, SETTINGS_PER_USER, &value);
  flag = value != 0;
}

}  // namespace

void ShellFindProgramDirectory() { ShellFindDataDirectories(HostGetProgramPath()); }

void ShellFindDataDirectories(const std::string& programPath) {
  // Keeps the final slash: "/usr/bin/vintra" gives "/usr/bin/". Without any slash, rfind returns
  // npos, adding 1 wraps to 0, and the folder is empty.
  std::string folder = programPath.substr(0, programPath.rfind('/') + 1);
  // Resolves the ".." by text alone, so "/usr/bin/" becomes "/usr/share/vintra/". Symbolic links
  // are not followed.
  std::string shared = (std::filesystem::path(folder) / kSharedDataFolder).lexically_normal().string();
  // An empty folder is ruled out first because the shared path would then be relative to whatever
  // the current directory is.
  if (folder.empty() || !HostFileExists(shared.c_str())) {
    ProgramDirectory = folder;
    // Clearing this is what makes ShellIsInstalled answer false, so a second search from another
    // path leaves no trace of the first.
    SharedDataDirectory.clear();
    return;
  }
  // For an installed program, ProgramDirectory is therefore the user's data folder and not the
  // folder the program file is in.
  ProgramDirectory = HostGetDataDirectory() + kUserDataFolder;
  SharedDataDirectory = shared;
  HostMakeFolder(ProgramDirectory.c_str(), true);  // there for the user's ROM files and the debugger's
}

bool ShellIsInstalled() { return !SharedDataDirectory.empty(); }

// MachineType has to be read before ShellReadSlotCards, which checks the cards against the machine
// they go into.
void ShellReadConfiguration() {
  SettingsReadNumber(kConfiguration, kComputerValue, SETTINGS_PER_USER, &MachineType);
  // A stored number that is neither timing, such as 7, also ends as CPU_TIMING_SPECIFIED.
  CpuTiming = ShellReadCpuTiming() == CPU_TIMING_EXACT ? CPU_TIMING_EXACT : CPU_TIMING_SPECIFIED;  // else "As specified"
  // When the 13-sector ROM cannot be loaded, just this variable falls back to 16. The stored
  // choice remains, so the user is told again at the next read and gets 13 once the ROM file is
  // usable.
  DiskRomSectors = ShellUsableDiskRom(ShellReadDiskRom());
  SettingsReadNumber(kConfiguration, kJoystickValue, SETTINGS_PER_USER, &JoystickType);
  SettingsReadNumber(kConfiguration, kSoundValue, SETTINGS_PER_USER, &SoundType);
  ShellReadSerialSettings();
  ShellReadSlotCards();
  SettingsReadNumber(kConfiguration, kSpeedValue, SETTINGS_PER_USER, &EmulationSpeed);
  ReadFlag("Enhance Disk Speed", EnhanceDiskSpeed);
  uint32_t mono = uint32_t(monochrome);
  SettingsReadNumber(kConfiguration, kMonochromeValue, SETTINGS_PER_USER, &mono);
  monochrome = mono != 0;
  ReadFlag(kTelevisionValue, televisionColor);
  ReadFlag(kScanLinesValue, scanLines);
}

// Works in two stages: the first fills the slots one by one and rejects unknown names, the second
// looks at the whole set for cards that may not stand where they are. Rejected cards are emptied
// in SlotCards alone; the stored names are not rewritten.
void ShellReadSlotCards() {
  // Without this, a slot that has no stored value would keep its card from the previous pass.
  SlotsUseDefaults();
  for (uint32_t slot = kSlotFirst; slot <= kSlotLast; ++slot) {
    char name[kCardNameSize];
    if (!SettingsReadString(kConfiguration, SlotValue(slot).c_str(), SETTINGS_PER_USER, name, sizeof name)) continue;
    if (name[0] && !CardFind(name)) {
      std::string text = "The setting " + StateQuoted(SlotValue(slot)) + " names the card " + StateQuoted(name) +
                         ", which this version does not have; slot " + std::to_string(slot) + " stays empty.";
      HostMessageBox(text.c_str(), kSlotsCaption, MB_ICONWARNING | MB_OK);
      name[0] = 0;
    }
    SlotCards[slot] = name;
  }
  std::string message;
  // A result of 0 ends the loop. Each round reports one refused slot and must empty it, since
  // otherwise the same slot would be found again without end.
  while (uint32_t repeat = CardFindRefused(SlotCards, MachineType == MACHINE_APPLE2E, message)) {
    message += " Slot " + std::to_string(repeat) + " stays empty.";
    HostMessageBox(message.c_str(), kSlotsCaption, MB_ICONWARNING | MB_OK);
    SlotCards[repeat] = "";
  }
}

void ShellWriteSlotCards(const std::string (&cards)[kSlotCount]) {
  for (uint32_t slot = kSlotFirst; slot <= kSlotLast; ++slot)
    SettingsWriteString(kConfiguration, SlotValue(slot).c_str(), SETTINGS_PER_USER, cards[slot].c_str());
}

// Hands back an unknown stored number as it is; ShellReadConfiguration narrows it to the two
// timings.
uint32_t ShellReadCpuTiming() {
  uint32_t timing = CPU_TIMING_SPECIFIED;
  SettingsReadNumber(kConfiguration, kCpuTimingValue, SETTINGS_PER_USER, &timing);
  return timing;
}

// Changes the store but not CpuTiming, which follows when ShellReadConfiguration next runs.
void ShellWriteCpuTiming(uint32_t timing) {
  SettingsWriteNumber(kConfiguration, kCpuTimingValue, SETTINGS_PER_USER, timing);
}

uint32_t ShellReadDiskRom() {
  uint32_t sectors = kDiskRom16;
  SettingsReadNumber(kConfiguration, kDiskRomValue, SETTINGS_PER_USER, &sectors);
  return sectors == kDiskRom13 ? kDiskRom13 : kDiskRom16;
}

// DiskRomSectors is left alone here and takes the new value at the next ShellReadConfiguration.
void ShellWriteDiskRom(uint32_t sectors) {
  SettingsWriteNumber(kConfiguration, kDiskRomValue, SETTINGS_PER_USER, sectors);
}

uint32_t ShellUsableDiskRom(uint32_t sectors) {
  uint8_t page[kDiskBootRomSize];
  // Loading into a scratch page is the test of whether the ROM is usable; the bytes are then
  // dropped. Any request other than 13 returns before the file is touched.
  if (sectors != kDiskRom13 || DiskLoadBootRom13(page)) return sectors;
  HostMessageBox(DiskBootRom13ErrorText().c_str(), kSlotsCaption, MB_ICONWARNING | MB_OK);
  return kDiskRom16;
}

bool ShellReadCustomSpeed() {
  uint32_t custom = 0;
  SettingsReadNumber(kConfiguration, kCustomSpeedValue, SETTINGS_PER_USER, &custom);
  return custom != 0;
}

// The machine type comes as an argument because MachineType still describes the running machine.
// The other values, apart from `customSpeed`, are taken from the live variables and the serial
// card, so the caller must apply its changes before saving. CPU timing, the disk ROM, the slots
// and the hard disks have writers of their own.
void ShellWriteConfiguration(uint32_t computer, bool customSpeed) {
  SettingsWriteNumber(kConfiguration, kComputerValue, SETTINGS_PER_USER, computer);
  SettingsWriteNumber(kConfiguration, kJoystickValue, SETTINGS_PER_USER, JoystickType);
  SettingsWriteNumber(kConfiguration, kSoundValue, SETTINGS_PER_USER, SoundType);
  SettingsWriteNumber(kConfiguration, kSerialPortValue, SETTINGS_PER_USER, SerialGetPort());
  SettingsWriteNumber(kConfiguration, kCustomSpeedValue, SETTINGS_PER_USER, customSpeed ? 1 : 0);
  SettingsWriteNumber(kConfiguration, kSpeedValue, SETTINGS_PER_USER, EmulationSpeed);
  SettingsWriteNumber(kConfiguration, kMonochromeValue, SETTINGS_PER_USER, uint32_t(monochrome));
  SettingsWriteNumber(kConfiguration, kTelevisionValue, SETTINGS_PER_USER, televisionColor ? 1 : 0);
  SettingsWriteNumber(kConfiguration, kScanLinesValue, SETTINGS_PER_USER, scanLines ? 1 : 0);
}

void ShellReadMonochromeColor() {
  // Set first so that a pass with no stored colour does not inherit the one before.
  monochromeColor = kWhite;
  SettingsReadNumber(kConfiguration, kMonochromeColorValue, SETTINGS_PER_USER, &monochromeColor);
}

void ShellChooseMonochromeColor() {
  // The dialog works on a copy, so cancelling leaves the colour in force untouched.
  uint32_t color = monochromeColor;
  if (!HostChooseColor(&color, VideoGetDisplay().customColors)) return;
  VideoSetMonochromeColor(color);
  // The logo and the debugger own the screen area; the new colour shows when they give it back.
  if (AppMode != MODE_LOGO && AppMode != MODE_DEBUG) VideoRedrawScreen();
  SettingsWriteNumber(kConfiguration, kMonochromeColorValue, SETTINGS_PER_USER, monochromeColor);
}

namespace {

// Runs `start` with WavePacketSize read from the store, and stores what it leaves there.
template <typename Start>
auto WithStoredPacketSize(Start start) {
  // Zero stands for "nothing stored" and is what `start` then finds in WavePacketSize.
  uint32_t stored = 0;
  SettingsReadNumber(kCalibration, kPacketSizeValue, SETTINGS_PER_MACHINE, &stored);
  WavePacketSize = stored;
  auto result = start();
  // Runs whether or not `start` succeeded. If 0 was read and `start` leaves 512, then 512 is
  // stored; the next call reads 512, finds it unchanged and writes nothing.
  if (WavePacketSize != stored)
    SettingsWriteNumber(kCalibration, kPacketSizeValue, SETTINGS_PER_MACHINE, WavePacketSize);
  return result;
}

}  // namespace

void ShellReadSerialSettings() {
  uint32_t port = SerialGetPort();
  SettingsReadNumber(kConfiguration, kSerialPortValue, SETTINGS_PER_USER, &port);
  SerialUsePort(port);
  std::map<uint32_t, std::string> devices;
  // A port without a device setting gets no entry in the map, rather than an empty path.
  auto readDevice = [&](uint32_t number) {
    std::string name = "COM" + std::to_string(number) + " Device";
    char path[kPathSize];
    if (SettingsReadString(kPreferences, name.c_str(), SETTINGS_PER_USER, path, sizeof path)) devices[number] = path;
  };
  for (uint32_t number = 1; number <= kDialogPorts; ++number) readDevice(number);
  // A port beyond the dialog's four can come from the settings: with port 6 in force, "COM6
  // Device" is read as well.
  if (port > kDialogPorts) readDevice(port);
  SerialSetDevices(std::move(devices));
}

void ShellStartSpeaker() {
  // The lambda returns a dummy true because WithStoredPacketSize keeps the result in a variable,
  // which a void call could not fill.
  WithStoredPacketSize([] {
    SpeakerInitialize();
    return true;
  });
}

// ---- What the user is told when the machine refuses ---------------------------------------

namespace {

constexpr const char* kCaption = "Vintra";
constexpr const char* kConfigurationCaption = "Configuration";
constexpr unsigned kConfigurationWarning = MB_OK | MB_ICONWARNING;
constexpr const char* kNoJoystickText =
    "The emulator is unable to read your PC joystick.  Ensure that your game port is configured properly, that "
    "the joystick is firmly plugged in, and that you have a joystick driver installed.";
constexpr const char* kMouseModeText =
    "To begin emulating a joystick with your mouse, move the mouse cursor over the emulated screen of a running "
    "program and click the left mouse button.  During the time the mouse is emulating a joystick, you will not be "
    "able to use it to perform mouse functions, and the mouse cursor will not be visible.  To end joystick "
    "emulation and regain the mouse cursor, click the left mouse button while pressing Ctrl.";
constexpr const char* kSerialInUseText = "You cannot change the serial port while it is in use.";
constexpr const char* kDirectUnavailableText =
    "Direct emulation is not available because the operating system you are using does not allow direct "
    "control of the speaker.";
constexpr const char* kWaveUnavailableText =
    "The emulator is unable to initialize a waveform output device.  Make sure you have a sound card and a "
    "driver installed and that the system is correctly configured to use the driver.  Also ensure that no other "
    "program is currently using the device.";
constexpr unsigned kSoundWarning = MB_ICONWARNING | MB_SETFOREGROUND;
constexpr unsigned kInsertErrorStyle = MB_ICONWARNING | MB_OK | MB_SETFOREGROUND;

constexpr const char* kDefaultExtension = ".DSK";  // given to a chosen name that has none
// The first group is the second plus "*.apl". A new image extension belongs in both patterns and
// in the second group's caption.
const HostFileFilter kImageFilters[] = {
    {"All Images", "*.apl;*.bin;*.d13;*.do;*.dsk;*.iie;*.nib;*.po;*.woz"},
    {"Disk Images (*.bin,*.d13,*.do,*.dsk,*.iie,*.nib,*.po,*.woz)", "*.bin;*.d13;*.do;*.dsk;*.iie;*.nib;*.po;*.woz"},
    {"All Files", "*.*"},
};
constexpr int kImageFilterCount = int(sizeof kImageFilters / sizeof kImageFilters[0]);

// A refused change: the box owned by `owner`, and false for the caller to return.
bool Refuse(HostWindow owner, const char* text, const char* caption, unsigned style) {
  HostMessageBox(text, caption, style, owner);
  return false;
}

// ASCII letters only: a folder's name is bytes, whatever the locale.
bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  // The form with both end iterators also compares lengths, so "/disks/" does not match
  // "/disks/games/", while "/Disks/" does match "/disks/".
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

// The packet size is stored back even when the type is refused. The message follows the type asked
// for: SOUND_DIRECT has its own text and every other type gets the waveform one.
bool ShellSetSoundType(HostWindow owner, uint32_t type) {
  if (WithStoredPacketSize([&] { return SpeakerSetType(type); })) return true;
  return Refuse(owner, type == SOUND_DIRECT ? kDirectUnavailableText : kWaveUnavailableText, kConfigurationCaption,
                kSoundWarning);
}

bool ShellSetJoystickType(HostWindow owner, uint32_t type) {
  // Must be worked out before JoystickSetType, which changes JoystickType. Choosing the mouse
  // again when it is already in use shows no explanation.
  bool toMouse = type == JOYSTICK_MOUSE && JoystickType != JOYSTICK_MOUSE;
  if (!JoystickSetType(type)) return Refuse(owner, kNoJoystickText, kConfigurationCaption, kConfigurationWarning);
  if (toMouse) HostMessageBox(kMouseModeText, kConfigurationCaption, MB_OK | MB_ICONINFORMATION, owner);
  return true;
}

void ShellSetSerialPort(HostWindow owner, uint32_t port) {
  if (!SerialSetPort(port)) Refuse(owner, kSerialInUseText, kConfigurationCaption, kConfigurationWarning);
}

void DiskShowInsertError(const char* path) {
  std::string text = DiskInsertErrorText(path ? path : "");
  HostMessageBox(text.c_str(), kCaption, kInsertErrorStyle, HostGetFrameWindow());
}

// `startingDirectory` goes in as the dialog's folder and is altered only after a successful
// insert, so a bad drive, a cancelled dialog or a refused disk leaves it as it was.
bool DiskSelect(int drive, std::string& startingDirectory) {
  if (drive < 0 || drive >= kDiskDriveCount) return false;
  std::string title = "Select Disk Image For Drive " + std::to_string(drive + 1);
  std::string path;
  bool readOnly = false;
  if (!HostOpenFileDialog(title.c_str(), startingDirectory.c_str(), kImageFilters, kImageFilterCount, path,
                          readOnly))
    return false;
  size_t nameStart = path.rfind('/') + 1;  // 0 without a folder
  // The search for a dot starts at the file name, so one in a folder does not count:
  // "/disks.old/GAME" becomes "/disks.old/GAME.DSK", while "/disks/GAME.PO" stays as it is.
  if (path.find('.', nameStart) == std::string::npos) path += kDefaultExtension;
  if (!DiskInsert(drive, path.c_str(), readOnly)) {
    DiskShowInsertError(path.c_str());
    return false;
  }
  // Includes the closing slash: "/disks/GAME.DSK" gives "/disks/".
  std::string directory = path.substr(0, nameStart);
  if (!EqualIgnoringCase(directory, startingDirectory)) startingDirectory = directory;
  return true;
}

bool ShellSelectDisk(int drive) {
  char stored[kPathSize] = "";
  // A failed read leaves the buffer undefined, so it has to be emptied again before use.
  if (!SettingsReadString(kPreferences, kStartingDirectory, SETTINGS_PER_USER, stored, sizeof stored))
    stored[0] = 0;
  std::string directory = stored;
  bool inserted = DiskSelect(drive, directory);
  // DiskSelect changes `directory` only when a disk went in, so this comparison also keeps a
  // cancelled or failed choice from being saved.
  if (directory != stored)
    SettingsWriteString(kPreferences, kStartingDirectory, SETTINGS_PER_USER, directory.c_str());
  return inserted;
}

void ShellStartProcess() {
  FrameProvideScreen();
  // The work buffer has to be there before DiskInitialize, which already puts a disk in a drive;
  // ShellStopProcess takes the two down in reverse.
  DiskImageInitialize();
  DiskInitialize();
}

void ShellStopProcess() {
  for (int unit = 0; unit < kHardDiskUnitCount; ++unit) HardDiskEject(unit);
  DiskDestroy();
  DiskImageDestroy();
}

void ShellBeginPass() {
  // Cleared at the start of a pass because the stop of the previous one still needs it. Left set,
  // it would make an ordinary exit skip ShellStopProcess.
  RestartRequested = false;
  AppMode = MODE_LOGO;
  ShellReadConfiguration();
  ShellReadMonochromeColor();
}

void ShellStartSubsystems() {
  DebuggerInitialize();
  JoystickInitialize();
  // Does not return if the memory fails to start, so the video and the hard disks can count on it.
  ShellStartMemory();
  VideoInitialize();
  ShellInsertHardDisks();
}

std::string ShellReadHardDisk(int unit) {
  char path[kPathSize] = {};
  SettingsReadString(kConfiguration, HardDiskValue(unit).c_str(), SETTINGS_PER_USER, path, sizeof path);
  return path;
}

// The unit keeps its present image until ShellInsertHardDisks runs again.
void ShellWriteHardDisk(int unit, const std::string& path) {
  SettingsWriteString(kConfiguration, HardDiskValue(unit).c_str(), SETTINGS_PER_USER, path.c_str());
}

void ShellInsertHardDisks() {
  for (int unit = 0; unit < kHardDiskUnitCount; ++unit) {
    std::string path = ShellReadHardDisk(unit);
    // Done even when no path is stored, so a unit whose setting was cleared ends up empty and a
    // failed insert does not leave the previous pass's image behind. A failure in one unit does
    // not stop the next from being tried.
    HardDiskEject(unit);
    std::string message;
    if (!path.empty() && !HardDiskInsert(unit, path, message))
      HostMessageBox(message.c_str(), kHardDiskCaption, MB_ICONWARNING | MB_OK);
  }
}

void ShellStartMemory() {
  // MemoryInitialize returns null on success and the message to show on failure.
  if (const char* failure = MemoryInitialize()) ShellFailStart(failure);
}

void ShellFailStart(const char* text) {
  HostMessageBox(text, kCaption, MB_OK | MB_ICONERROR);
  // Ends the process from any depth: destructors of the callers' local objects do not run, and
  // none of the stop functions here is called.
  std::exit(1);
}

// Needs the memory that ShellStartSubsystems set up, since the calibration runs in it. With a
// valid stored calibration that memory is kept and nothing is measured.
void ShellCalibrateIfNeeded() {
  if (ShellCheckCalibration()) return;
  ShellMeasureTimer();
  ShellCalibrate();
  ShellStoreCalibration();
  // the calibration program ran in the machine's memory
  MemoryDestroy();
  ShellStartMemory();
}

// Acts on subsystems that are already started and reads no settings, so a newly stored machine
// type or card needs a new pass, not a reset.
void ShellResetMachine() {
  MemoryReset();
  DiskBoot();
  VideoResetState();
  SerialReset();
  JoystickResetKeys();
}

void ShellStopSubsystems() {
  DebuggerDestroy();
  // RestartRequested must still hold its value from the running pass here. On a restart the hard
  // disks stay in too, until ShellInsertHardDisks ejects them in the next pass.
  if (!RestartRequested) ShellStopProcess();
  SerialDestroy();
  CpuUnloadModules();
  MemoryDestroy();
  SpeakerDestroy();
  VideoDestroy();
}

// Covers the variables listed and nothing else: the settings store, the slot cards and the
// joystick, sound and video choices keep their values. The machine type set here is what a later
// ShellReadConfiguration falls back on when none is stored.
void ShellResetState() {
  AppMode = MODE_LOGO;
  MachineType = MACHINE_APPLE2E;
  CpuTiming = CPU_TIMING_SPECIFIED;
  DiskRomSectors = kDiskRom16;
  ProgramDirectory.clear();
  SharedDataDirectory.clear();
  RestartRequested = false;
}
