// The cards dialog: which card sits in each of slots 1-7, the CPU's timing, the Disk II's boot
// ROM and the hard-disk card's two images, saved on OK; they take effect at the next start, which
// it offers to make at once.
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "cards/harddisk/harddisk_card.h"
#include "cards/registry.h"
#include "cards/slots.h"
#include "frame/frame.h"
#include "host/host.h"
#include "host/window.h"
#include "shell/shell.h"

namespace {

enum ControlId : int {
  kStatic = -1,
  kOk = IDOK,
  kCancel = IDCANCEL,
  kSlotCombo = 200,  // slot n's combo is kSlotCombo + n
  kTiming = 210,
  kDiskRom = 211,
  kHardDiskCombo = 212,  // unit n's combo is kHardDiskCombo + n
};

constexpr uint32_t kTab = HOST_CONTROL_TABSTOP;
constexpr int kRowHeight = 15;
constexpr int kFirstRow = 6;
constexpr int kLabelWidth = 48;
constexpr int kComboLeft = 55;
constexpr int kComboWidth = 92;

constexpr HostDialogControl SlotLabel(uint32_t slot, const char* text) {
  return {kStatic, HOST_CONTROL_TEXT, text, 5, kFirstRow + 2 + kRowHeight * int(slot - 1), kLabelWidth, 8, 0};
}
constexpr HostDialogControl SlotCombo(uint32_t slot) {
  return {kSlotCombo + int(slot), HOST_CONTROL_COMBOBOX, "", kComboLeft, kFirstRow + kRowHeight * int(slot - 1),
          kComboWidth, 64, kTab};
}
constexpr int kTimingRow = kFirstRow + kRowHeight * 7 + 6;
constexpr int kDiskRomRow = kTimingRow + kRowHeight;
constexpr int kHardDiskRow = kDiskRomRow + kRowHeight;  // unit n's row is kHardDiskRow + kRowHeight × n

constexpr HostDialogControl HardDiskLabel(int unit, const char* text) {
  return {kStatic, HOST_CONTROL_TEXT, text, 5, kHardDiskRow + 2 + kRowHeight * unit, kLabelWidth, 8, 0};
}
constexpr HostDialogControl HardDiskCombo(int unit) {
  return {kHardDiskCombo + unit, HOST_CONTROL_COMBOBOX, "", kComboLeft, kHardDiskRow + kRowHeight * unit,
          kComboWidth, 48, kTab};
}

constexpr HostDialogControl kControls[] = {
    {kOk, HOST_CONTROL_DEFAULT_BUTTON, "OK", 155, 6, 50, 15, kTab},
    {kCancel, HOST_CONTROL_BUTTON, "Cancel", 155, 24, 50, 15, kTab},
    SlotLabel(1, "Slot &1:"), SlotCombo(1),
    SlotLabel(2, "Slot &2:"), SlotCombo(2),
    SlotLabel(3, "Slot &3:"), SlotCombo(3),
    SlotLabel(4, "Slot &4:"), SlotCombo(4),
    SlotLabel(5, "Slot &5:"), SlotCombo(5),
    SlotLabel(6, "Slot &6:"), SlotCombo(6),
    SlotLabel(7, "Slot &7:"), SlotCombo(7),
    {kStatic, HOST_CONTROL_TEXT, "CPU &Timing:", 5, kTimingRow + 2, kLabelWidth, 8, 0},
    {kTiming, HOST_CONTROL_COMBOBOX, "", kComboLeft, kTimingRow, kComboWidth, 32, kTab},
    {kStatic, HOST_CONTROL_TEXT, "Disk II &ROM:", 5, kDiskRomRow + 2, kLabelWidth, 8, 0},
    {kDiskRom, HOST_CONTROL_COMBOBOX, "", kComboLeft, kDiskRomRow, kComboWidth, 32, kTab},
    HardDiskLabel(0, "Hard Disk 1:"), HardDiskCombo(0),
    HardDiskLabel(1, "Hard Disk 2:"), HardDiskCombo(1),
};

// "CARDS_DIALOG"
constexpr HostDialogTemplate kCardsDialog = {
    "CARDS_DIALOG", "Cards", 0, 0, 210, kHardDiskRow + kRowHeight * kHardDiskUnitCount + 6, "MS Sans Serif", 8,
    kControls, int(sizeof kControls / sizeof kControls[0]),
};

const char* const kTimingItems[] = {"As specified", "Exact"};
// The "Disk II ROM" list: the sectors a track of each item.
const char* const kDiskRomItems[] = {"16 sectors", "13 sectors"};
constexpr uint32_t kDiskRomSectors[] = {kDiskRom16, kDiskRom13};
constexpr const char* kEmptyItem = "Empty";  // item 0 of each slot's list
// A hard disk's list: no image, the image chosen (when there is one), and a last item that opens
// the file dialog.
constexpr const char* kNoImageItem = "None";
constexpr const char* kChooseItem = "Choose...";
const HostFileFilter kHardDiskFilters[] = {
    {"Hard Disk Images (*.2mg,*.hdv,*.po)", "*.2mg;*.hdv;*.po"},
    {"All Files", "*.*"},
};
constexpr int kHardDiskFilterCount = int(sizeof kHardDiskFilters / sizeof kHardDiskFilters[0]);

// The images the dialog has chosen so far, saved on OK.
std::string chosenImages[kHardDiskUnitCount];

constexpr const char* kCaption = "Cards";
constexpr unsigned kQuestionStyle = MB_ICONQUESTION | MB_YESNO | MB_SETFOREGROUND;
constexpr const char* kRestartQuestion =
    "You have changed the cards or the CPU timing.  This change will not take effect until the next "
    "time you restart the emulator.\n\nWould you like to restart the emulator now?";

// The slots' lists: "Empty", then every card by name.
std::vector<std::string> CardItems() {
  std::vector<std::string> items = {kEmptyItem};
  for (const CardType* type : CardTypes()) items.push_back(type->name);
  return items;
}

void ShowImage(HostDialog dialog, int unit) {
  int id = kHardDiskCombo + unit;
  HostResetComboBox(dialog, id);
  HostAddComboBoxItem(dialog, id, kNoImageItem);
  if (!chosenImages[unit].empty()) HostAddComboBoxItem(dialog, id, chosenImages[unit].c_str());
  HostAddComboBoxItem(dialog, id, kChooseItem);
  HostSetComboBoxSelection(dialog, id, chosenImages[unit].empty() ? 0 : 1);
}

// The file dialog for `unit`'s image; an image the card cannot take is told and the choice stays.
void ChooseImage(HostDialog dialog, int unit) {
  std::string title = "Select Hard Disk Image For Hard Disk " + std::to_string(unit + 1);
  const std::string& current = chosenImages[unit];
  std::string folder = current.substr(0, current.rfind('/') + 1);
  std::string path;
  bool readOnly = false;
  if (!HostOpenFileDialog(title.c_str(), folder.c_str(), kHardDiskFilters, kHardDiskFilterCount, path, readOnly))
    return;
  std::string refusal = HardDiskRefusal(unit, path);
  if (refusal.empty())
    chosenImages[unit] = path;
  else
    HostMessageBox(refusal.c_str(), kCaption, MB_ICONWARNING | MB_OK, dialog);
}

// A choice in `unit`'s list: no image, the image as it was, or the file dialog.
void ImageChosen(HostDialog dialog, int unit) {
  int index = HostGetComboBoxSelection(dialog, kHardDiskCombo + unit);
  int chooseIndex = chosenImages[unit].empty() ? 1 : 2;
  if (index == 0) chosenImages[unit].clear();
  if (index == chooseIndex) ChooseImage(dialog, unit);
  ShowImage(dialog, unit);
}

void Initialize(HostDialog dialog) {
  std::vector<std::string> items = CardItems();
  for (uint32_t slot = kSlotFirst; slot <= kSlotLast; ++slot) {
    int id = kSlotCombo + int(slot);
    HostResetComboBox(dialog, id);
    int selection = 0;
    for (size_t i = 0; i < items.size(); ++i) {
      HostAddComboBoxItem(dialog, id, items[i].c_str());
      if (i > 0 && items[i] == SlotCards[slot]) selection = int(i);
    }
    HostSetComboBoxSelection(dialog, id, selection);
  }
  HostResetComboBox(dialog, kTiming);
  for (const char* item : kTimingItems) HostAddComboBoxItem(dialog, kTiming, item);
  HostSetComboBoxSelection(dialog, kTiming, ShellReadCpuTiming() ? 1 : 0);
  HostResetComboBox(dialog, kDiskRom);
  for (const char* item : kDiskRomItems) HostAddComboBoxItem(dialog, kDiskRom, item);
  HostSetComboBoxSelection(dialog, kDiskRom, ShellReadDiskRom() == kDiskRom13 ? 1 : 0);
  for (int unit = 0; unit < kHardDiskUnitCount; ++unit) {
    chosenImages[unit] = ShellReadHardDisk(unit);
    ShowImage(dialog, unit);
  }
  HostSetDialogFocus(dialog, kSlotCombo + int(kSlotFirst));
}

// The sectors of the "Disk II ROM" item chosen; with none, the setting's.
uint32_t ChosenDiskRom(HostDialog dialog) {
  int index = HostGetComboBoxSelection(dialog, kDiskRom);
  bool chosen = index >= 0 && size_t(index) < std::size(kDiskRomSectors);
  return chosen ? kDiskRomSectors[index] : ShellReadDiskRom();
}

void Apply(HostDialog dialog) {
  std::vector<std::string> items = CardItems();
  std::string cards[kSlotCount];
  bool changed = false;
  for (uint32_t slot = kSlotFirst; slot <= kSlotLast; ++slot) {
    int index = HostGetComboBoxSelection(dialog, kSlotCombo + int(slot));
    bool chosen = index >= 0 && size_t(index) < items.size();  // else it stays as it was
    cards[slot] = !chosen ? SlotCards[slot] : index == 0 ? "" : items[size_t(index)];
    changed = changed || cards[slot] != SlotCards[slot];
  }
  std::string refusal;
  if (CardFindRefused(cards, MachineType == MACHINE_APPLE2E, refusal)) {
    HostMessageBox(refusal.c_str(), kCaption, MB_ICONWARNING | MB_OK, dialog);  // the dialog stays open
    return;
  }
  uint32_t sectors = ChosenDiskRom(dialog);
  if (ShellUsableDiskRom(sectors) != sectors) {  // told; the dialog stays open with 16 chosen
    HostSetComboBoxSelection(dialog, kDiskRom, 0);
    return;
  }
  int timingIndex = HostGetComboBoxSelection(dialog, kTiming);
  uint32_t timing = timingIndex < 0 ? ShellReadCpuTiming() : uint32_t(timingIndex);
  changed = changed || timing != ShellReadCpuTiming() || sectors != ShellReadDiskRom();
  for (int unit = 0; unit < kHardDiskUnitCount; ++unit) {
    changed = changed || chosenImages[unit] != ShellReadHardDisk(unit);
    ShellWriteHardDisk(unit, chosenImages[unit]);
  }
  ShellWriteSlotCards(cards);
  ShellWriteCpuTiming(timing);
  ShellWriteDiskRom(sectors);
  HostEndDialog(dialog, IDOK);
  if (changed && HostMessageBox(kRestartQuestion, kCaption, kQuestionStyle, dialog) == IDYES)
    HostPostMessage(MSG_USER_RESTART);
}

intptr_t CardsDialogProc(HostDialog dialog, uint32_t message, uintptr_t wParam, intptr_t) {
  switch (message) {
    case MSG_INITDIALOG: Initialize(dialog); break;
    case MSG_COMMAND:
      if (int(wParam) == kOk) Apply(dialog);
      if (int(wParam) == kCancel) HostEndDialog(dialog, 0);
      for (int unit = 0; unit < kHardDiskUnitCount; ++unit)
        if (int(wParam) == kHardDiskCombo + unit) ImageChosen(dialog, unit);
      break;
    default: return 1;
  }
  return 0;
}

}  // namespace

void FrameShowCardsDialog() { HostRunModalDialog(kCardsDialog, CardsDialogProc); }
