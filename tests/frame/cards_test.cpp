// The cards dialog opened from the screen menu's "Cards…" on the headless host, its person's
// actions scripted: the lists, the cards, the timing and the Disk II ROM saved, the restart
// offered, Cancel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cards/slots.h"
#include "disk/boot_rom.h"
#include "frame/frame.h"
#include "host/headless/headless.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "tests/frame/dialog_fixture.h"
#include "tests/support/test_support.h"

namespace {

// The slot lists' ids are this base plus the slot number, so slot 6 is control 206. Slots run from
// 1 to 7, which gives 201 to 207 and stays below the timing list at 210.
constexpr int kSlotCombo = 200;
constexpr int kTiming = 210;
constexpr int kDiskRom = 211;
constexpr int k13Sectors = 1;
// The card constants from here to kHardDiskCard are positions in a slot's list, not stored values;
// the settings hold the card's name. They must follow the order of the items that the first test
// checks, or a scripted selection picks another card.
constexpr int kEmpty = 0;
constexpr int kSerialCard = 1;
constexpr int kDiskII = 2;
constexpr int kClockCard = 3;
constexpr int kSoundCard = 4;
constexpr int kMouseCard = 5;
constexpr int kHardDiskCard = 6;
// Stands for a setting that was never written. It has to differ from "", which is what a slot
// saved as empty reads back as.
constexpr const char* kMissing = "(missing)";

void Send(uint32_t id) { FrameWndProc(HostMessage{id, 0, 0, ""}); }

// Reads the setting itself, not SlotCards, so a test can tell what OK saved from what the machine
// is running with.
std::string StoredCard(uint32_t slot) {
  char name[64];
  std::string value = "Slot " + std::to_string(slot);
  if (!SettingsReadString("Configuration", value.c_str(), 1, name, sizeof name)) return kMissing;
  return name;
}

// Takes every waiting message off the queue, not just the restart, and the loop goes on after a
// match. A second call therefore reports only what was queued since the first.
bool RestartQueued() {
  bool restart = false;
  HostMessage message;
  while (HostPeekMessage(&message)) restart = restart || message.id == MSG_USER_RESTART;
  return restart;
}

class CardsDialog : public DialogTest {
 protected:
  // Sending the message runs the whole dialog: the scripted actions are played and it has closed
  // by the time Send returns. Selections, button presses and message box answers must therefore be
  // scripted before Open, and the controls and result are checked after it.
  static void Open() {
    Send(MSG_USER_CARDS);
    EXPECT_EQ(HeadlessGetModalDialog().name, "CARDS_DIALOG");
  }
};

TEST_F(CardsDialog, ListsEveryCardForEachSlotAndShowsTheCardsInThem) {
  Open();
  for (uint32_t slot = kSlotFirst; slot <= kSlotLast; ++slot) {
    EXPECT_EQ(Control(kSlotCombo + int(slot)).items,
              (std::vector<std::string>{"Empty", "Serial Card", "Disk II", "Clock Card", "Sound Card", "Mouse Card",
                                        "Hard Disk Card"}));
    // These are the cards a machine has with no slot settings written. Slot 3 is the one that
    // falls through to empty.
    int expected = slot == 1   ? kClockCard
                   : slot == 2 ? kSerialCard
                   : slot == 4 ? kSoundCard
                   : slot == 5 ? kMouseCard  // on the //e
                   : slot == 6 ? kDiskII
                   : slot == 7 ? kHardDiskCard
                               : kEmpty;
    EXPECT_EQ(Control(kSlotCombo + int(slot)).selection, expected) << slot;
  }
  EXPECT_EQ(Control(kTiming).items, (std::vector<std::string>{"As specified", "Exact"}));
  EXPECT_EQ(Control(kTiming).selection, 0);
  EXPECT_EQ(Control(kDiskRom).items, (std::vector<std::string>{"16 sectors", "13 sectors"}));
  EXPECT_EQ(Control(kDiskRom).selection, 0);
  EXPECT_EQ(HeadlessGetModalDialog().result, 0);  // closed from its caption: Cancel
  // Slot 6 showed the Disk II although no setting names it, so a missing setting means the default
  // card, and closing the dialog doesn't write that default out.
  EXPECT_EQ(StoredCard(6), kMissing);
}

TEST_F(CardsDialog, OkSavesTheCardsAndTheTimingAndAYesRestarts) {
  HeadlessScriptMessageBoxAnswer(IDYES);
  // After this step slots 5 and 6 both name the Disk II, until the next one empties slot 6. No
  // refusal comes in between, because the cards are judged at OK and not at each selection.
  HeadlessScriptDialogAction(HEADLESS_DIALOG_SELECT, kSlotCombo + 5, kDiskII);
  HeadlessScriptDialogAction(HEADLESS_DIALOG_SELECT, kSlotCombo + 6, kEmpty);
  HeadlessScriptDialogAction(HEADLESS_DIALOG_SELECT, kSlotCombo + 1, kEmpty);
  HeadlessScriptDialogAction(HEADLESS_DIALOG_SELECT, kTiming, 1);
  HeadlessScriptDialogAction(HEADLESS_DIALOG_PRESS, IDOK);
  Open();
  EXPECT_EQ(HeadlessGetModalDialog().result, IDOK);
  // Slot 2 wasn't touched by the script, yet its card is expected in the settings: OK stores the
  // unchanged slots too.
  EXPECT_EQ(StoredCard(2), "Serial Card");
  EXPECT_EQ(StoredCard(5), "Disk II");
  // The empty slot must be stored as "" and not left out. With the setting missing, slot 6 would
  // get its default Disk II back at the next read.
  EXPECT_EQ(StoredCard(6), "");
  EXPECT_EQ(StoredCard(1), "") << "the clock card taken out";
  EXPECT_EQ(ShellReadCpuTiming(), 1u);
  ASSERT_EQ(HeadlessGetMessageBoxes().size(), 1u);
  EXPECT_NE(HeadlessGetMessageBoxes()[0].text.find("changed the cards or the CPU timing"), std::string::npos);
  EXPECT_TRUE(RestartQueued());
  EXPECT_EQ(SlotCards[6], "Disk II") << "the running machine keeps its cards until the restart";
  // The next pass reads them.
  ShellReadConfiguration();
  EXPECT_EQ(SlotCards[5], "Disk II");
  EXPECT_EQ(SlotCards[6], "");
  EXPECT_EQ(SlotCards[1], "");
}

// 13 sectors is saved only where DISK13.ROM is there to be used; the next pass takes it.
TEST_F(CardsDialog, TheDiskIIRomIsSavedForTheNextStart) {
  // The dialog accepts 13 sectors only with this file present, so it is written before Open. A
  // file of the right size filled with one byte value is enough here.
  folder.Write(kDiskBootRom13Name, std::vector<uint8_t>(kDiskBootRomSize, 0x60));
  HeadlessScriptMessageBoxAnswer(IDNO);
  HeadlessScriptDialogAction(HEADLESS_DIALOG_SELECT, kDiskRom, k13Sectors);
  HeadlessScriptDialogAction(HEADLESS_DIALOG_PRESS, IDOK);
  Open();
  EXPECT_EQ(HeadlessGetModalDialog().result, IDOK);
  EXPECT_EQ(ShellReadDiskRom(), kDiskRom13);
  ASSERT_EQ(HeadlessGetMessageBoxes().size(), 1u) << "a change: the restart is offered";
  EXPECT_NE(HeadlessGetMessageBoxes()[0].text.find("restart the emulator now?"), std::string::npos);
  EXPECT_EQ(DiskRomSectors, kDiskRom16) << "the running machine keeps its page until the restart";
  ShellReadConfiguration();
  EXPECT_EQ(DiskRomSectors, kDiskRom13);

  // Drops the restart offer of the first opening, so that the check below counts only the boxes of
  // the second.
  HeadlessClearMessageBoxes();
  HeadlessScriptDialogAction(HEADLESS_DIALOG_PRESS, IDOK);
  Open();
  EXPECT_EQ(Control(kDiskRom).selection, k13Sectors);
  EXPECT_TRUE(HeadlessGetMessageBoxes().empty()) << "nothing changed";
}

TEST_F(CardsDialog, ThirteenSectorsWithoutDisk13RomIsToldAndSixteenStays) {
  HeadlessScriptDialogAction(HEADLESS_DIALOG_SELECT, kDiskRom, k13Sectors);
  HeadlessScriptDialogAction(HEADLESS_DIALOG_PRESS, IDOK);
  // The first OK is answered with the message about the ROM and leaves the dialog open with its
  // list back at 16 sectors. This second OK then closes it, and as 16 is what was set before, no
  // restart is offered.
  HeadlessScriptDialogAction(HEADLESS_DIALOG_PRESS, IDOK);
  HeadlessScriptMessageBoxAnswer(IDOK);
  Open();
  ASSERT_EQ(HeadlessGetMessageBoxes().size(), 1u) << "told, and nothing changed to restart for";
  EXPECT_EQ(HeadlessGetMessageBoxes()[0].text, DiskBootRom13ErrorText());
  EXPECT_EQ(HeadlessGetModalDialog().result, IDOK);
  EXPECT_EQ(Control(kDiskRom).selection, 0);
  EXPECT_EQ(ShellReadDiskRom(), kDiskRom16);

  // A setting of 13 made elsewhere is told at the start, which keeps 16.
  HeadlessClearMessageBoxes();
  // Writes the setting directly, past the dialog's check for the ROM file, so that
  // ShellReadConfiguration is the one to find it missing.
  ShellWriteDiskRom(kDiskRom13);
  ShellReadConfiguration();
  ASSERT_EQ(HeadlessGetMessageBoxes().size(), 1u);
  EXPECT_EQ(HeadlessGetMessageBoxes()[0].text, DiskBootRom13ErrorText());
  EXPECT_EQ(DiskRomSectors, kDiskRom16);
}

TEST_F(CardsDialog, ANoKeepsTheMachineAndNothingChangedAsksNothing) {
  HeadlessScriptMessageBoxAnswer(IDNO);
  // Moves the Serial Card from slot 2 to slot 4, where it replaces the Sound Card. Slot 2 is
  // emptied before OK, so there is one Serial Card when the cards are judged.
  HeadlessScriptDialogAction(HEADLESS_DIALOG_SELECT, kSlotCombo + 4, kSerialCard);
  HeadlessScriptDialogAction(HEADLESS_DIALOG_SELECT, kSlotCombo + 2, kEmpty);
  HeadlessScriptDialogAction(HEADLESS_DIALOG_PRESS, IDOK);
  Open();
  EXPECT_EQ(StoredCard(4), "Serial Card");
  EXPECT_EQ(HeadlessGetMessageBoxes().size(), 1u);
  EXPECT_FALSE(RestartQueued());

  HeadlessClearMessageBoxes();
  // The saved cards now differ from the running ones, as the restart was declined and the
  // configuration wasn't read again. An OK without a selection must still not offer the restart a
  // second time.
  HeadlessScriptDialogAction(HEADLESS_DIALOG_PRESS, IDOK);
  Open();
  EXPECT_EQ(HeadlessGetModalDialog().result, IDOK);
  EXPECT_TRUE(HeadlessGetMessageBoxes().empty());
  EXPECT_FALSE(RestartQueued());
}

TEST_F(CardsDialog, ASecondDiskIIIsRefusedAndTheDialogStaysOpen) {
  HeadlessScriptDialogAction(HEADLESS_DIALOG_SELECT, kSlotCombo + 5, kDiskII);
  // Slot 6 still has its default Disk II, so this OK is refused. The script goes on in the same
  // dialog, empties slot 6 and presses OK again.
  HeadlessScriptDialogAction(HEADLESS_DIALOG_PRESS, IDOK);
  HeadlessScriptDialogAction(HEADLESS_DIALOG_SELECT, kSlotCombo + 6, kEmpty);
  HeadlessScriptDialogAction(HEADLESS_DIALOG_PRESS, IDOK);
  // Answers are used in the order they are scripted: this one closes the refusal, the next
  // declines the restart offered after the second OK.
  HeadlessScriptMessageBoxAnswer(IDOK);
  HeadlessScriptMessageBoxAnswer(IDNO);
  Open();
  ASSERT_EQ(HeadlessGetMessageBoxes().size(), 2u);
  EXPECT_EQ(HeadlessGetMessageBoxes()[0].text, "The machine has one Disk II at most: slots 5 and 6 both name it.");
  EXPECT_EQ(HeadlessGetModalDialog().result, IDOK);
  EXPECT_EQ(StoredCard(5), "Disk II");
  EXPECT_EQ(StoredCard(6), "");
}

TEST_F(CardsDialog, CancelSavesNothing) {
  HeadlessScriptDialogAction(HEADLESS_DIALOG_SELECT, kSlotCombo + 6, kEmpty);
  HeadlessScriptDialogAction(HEADLESS_DIALOG_SELECT, kTiming, 1);
  HeadlessScriptDialogAction(HEADLESS_DIALOG_PRESS, IDCANCEL);
  Open();
  // Cancel ends the dialog with 0, not with IDCANCEL, the same result as closing it from its
  // caption.
  EXPECT_EQ(HeadlessGetModalDialog().result, 0);
  EXPECT_EQ(StoredCard(6), kMissing);
  EXPECT_EQ(ShellReadCpuTiming(), 0u);
  EXPECT_TRUE(HeadlessGetMessageBoxes().empty());
}

TEST_F(CardsDialog, AnUnknownOrASecondCardInTheSettingsIsToldAboutAndItsSlotStaysEmpty) {
  SettingsWriteString("Configuration", "Slot 4", 1, "Drum Card");
  ShellReadConfiguration();
  ASSERT_EQ(HeadlessGetMessageBoxes().size(), 1u);
  EXPECT_EQ(HeadlessGetMessageBoxes()[0].text,
            "The setting \"Slot 4\" names the card \"Drum Card\", which this version does not have; slot 4 stays "
            "empty.");
  EXPECT_EQ(SlotCards[4], "");

  HeadlessClearMessageBoxes();
  // An empty name is a valid setting for a slot without a card, so it clears the unknown card and
  // adds no message to the one expected below.
  SettingsWriteString("Configuration", "Slot 4", 1, "");
  // Slot 2 isn't written in this test and has the Serial Card by default, so a default card counts
  // towards the limit too. The lower slot keeps its card and slot 5 goes without.
  SettingsWriteString("Configuration", "Slot 5", 1, "Serial Card");
  ShellReadConfiguration();
  ASSERT_EQ(HeadlessGetMessageBoxes().size(), 1u);
  EXPECT_EQ(HeadlessGetMessageBoxes()[0].text,
            "The machine has one Serial Card at most: slots 2 and 5 both name it. Slot 5 stays empty.");
  EXPECT_EQ(SlotCards[2], "Serial Card");
  EXPECT_EQ(SlotCards[5], "");
}

// Slot 3 of the //e answers with the machine's own 80-column firmware; the ][+ has none there.
TEST_F(CardsDialog, ACardInSlot3OfTheIIeIsRefusedByNameAndTheIIPlusTakesIt) {
  // Both paths share this sentence: the dialog shows it alone, while reading the settings adds
  // what becomes of the slot.
  constexpr const char* kRefusal = "The //e's 80-column firmware uses slot 3: the Clock Card cannot go there.";
  MachineType = MACHINE_APPLE2E;
  HeadlessScriptDialogAction(HEADLESS_DIALOG_SELECT, kSlotCombo + 3, kClockCard);
  HeadlessScriptDialogAction(HEADLESS_DIALOG_PRESS, IDOK);
  HeadlessScriptDialogAction(HEADLESS_DIALOG_PRESS, IDCANCEL);
  Open();
  ASSERT_EQ(HeadlessGetMessageBoxes().size(), 1u);
  EXPECT_EQ(HeadlessGetMessageBoxes()[0].text, kRefusal);
  EXPECT_EQ(HeadlessGetModalDialog().result, 0) << "the dialog stayed open until Cancel";
  EXPECT_EQ(StoredCard(3), kMissing);

  // A setting that names one there: told about at the start, and the slot stays empty.
  HeadlessClearMessageBoxes();
  SettingsWriteString("Configuration", "Slot 3", 1, "Clock Card");
  ShellReadConfiguration();
  ASSERT_EQ(HeadlessGetMessageBoxes().size(), 1u);
  EXPECT_EQ(HeadlessGetMessageBoxes()[0].text, std::string(kRefusal) + " Slot 3 stays empty.");
  EXPECT_EQ(SlotCards[3], "");

  HeadlessClearMessageBoxes();
  // The machine is changed through its setting, not through MachineType, so that
  // ShellReadConfiguration takes up the ][+ itself before it judges slot 3. The Clock Card written
  // above is still set and is now accepted.
  SettingsWriteNumber("Configuration", "Computer Emulation", 1, MACHINE_APPLE2PLUS);
  ShellReadConfiguration();
  EXPECT_TRUE(HeadlessGetMessageBoxes().empty());
  EXPECT_EQ(SlotCards[3], "Clock Card");
}

}  // namespace

// ---- The hard disks' images --------------------------------------------------------------

constexpr int kHardDiskCombo = 212;
// A hard disk's list has "None" first, then the path of its image if it has one, then "Choose...".
// The last entry is thus at 1 without an image and at 2 with one. The list ids count from 0: Hard
// Disk 1 is control 212, Hard Disk 2 is 213.
constexpr int kNoImage = 0;

TEST_F(CardsDialog, TheHardDisksListsChooseImagesThroughTheFileDialogAndOkSavesThem) {
  TestFolder images;
  std::string good = images.Write("volume.hdv", std::vector<uint8_t>(512 * 16));
  // Its name ends in .2mg but its 700 bytes are all zero, so it is refused for lacking the header
  // such an image starts with.
  std::string bad = images.Write("torn.2mg", std::vector<uint8_t>(700));
  std::string kept = images.Write("kept.po", std::vector<uint8_t>(512 * 8));
  // The setting's name counts from 1 and ShellReadHardDisk from 0, so this is the image read back
  // as number 1 at the end.
  SettingsWriteString("Configuration", "Hard Disk 2", 1, kept.c_str());
  // The file dialog's answers are used in order as well: the good image goes to the first list's
  // "Choose...", the torn one to the second's.
  HeadlessScriptFileDialogAnswer(true, good);
  HeadlessScriptFileDialogAnswer(true, bad);
  HeadlessScriptMessageBoxAnswer(IDOK);  // the refusal of the torn image
  HeadlessScriptMessageBoxAnswer(IDNO);  // no restart now
  HeadlessScriptDialogAction(HEADLESS_DIALOG_SELECT, kHardDiskCombo + 0, 1);  // "Choose..." without an image
  HeadlessScriptDialogAction(HEADLESS_DIALOG_SELECT, kHardDiskCombo + 1, 2);  // "Choose..." after its image
  HeadlessScriptDialogAction(HEADLESS_DIALOG_PRESS, IDOK);
  Open();
  // The file dialog was opened twice; its title, folder and filters are those of the last time,
  // for Hard Disk 2.
  EXPECT_EQ(HeadlessGetFileDialogTitle(), "Select Hard Disk Image For Hard Disk 2");
  EXPECT_EQ(HeadlessGetFileDialogDirectory(), images.Path()) << "the folder of the image it had";
  EXPECT_EQ(HeadlessGetFileDialogFilters(),
            (std::vector<std::string>{"Hard Disk Images (*.2mg,*.hdv,*.po)|*.2mg;*.hdv;*.po", "All Files|*.*"}));
  // The chosen path was put in before "Choose...", which moved from position 1 to 2.
  EXPECT_EQ(Control(kHardDiskCombo + 0).items, (std::vector<std::string>{"None", good, "Choose..."}));
  EXPECT_EQ(Control(kHardDiskCombo + 1).items, (std::vector<std::string>{"None", kept, "Choose..."}));
  EXPECT_EQ(Control(kHardDiskCombo + 1).selection, 1) << "the refused image leaves the one it had";
  // The refusal comes first, at the moment the file is chosen, and the restart offer follows at OK
  // because Hard Disk 1 did change.
  ASSERT_EQ(HeadlessGetMessageBoxes().size(), 2u);
  EXPECT_EQ(HeadlessGetMessageBoxes()[0].text, "The image \"" + bad +
                                                   "\" cannot be Hard Disk 2: it has no 2IMG header.");
  EXPECT_NE(HeadlessGetMessageBoxes()[1].text.find("changed the cards"), std::string::npos) << "the restart offered";
  EXPECT_EQ(HeadlessGetModalDialog().result, IDOK);
  EXPECT_EQ(ShellReadHardDisk(0), good);
  EXPECT_EQ(ShellReadHardDisk(1), kept);
}

TEST_F(CardsDialog, NoneTakesAHardDisksImageOutAndCancelKeepsIt) {
  TestFolder images;
  std::string kept = images.Write("kept.po", std::vector<uint8_t>(512 * 8));
  ShellWriteHardDisk(0, kept);
  HeadlessScriptDialogAction(HEADLESS_DIALOG_SELECT, kHardDiskCombo + 0, kNoImage);
  HeadlessScriptDialogAction(HEADLESS_DIALOG_PRESS, IDCANCEL);
  Open();
  EXPECT_EQ(ShellReadHardDisk(0), kept) << "Cancel";
  HeadlessScriptMessageBoxAnswer(IDNO);
  // The selection has to be scripted again: the first opening used up its actions, and Cancel
  // dropped the choice of "None".
  HeadlessScriptDialogAction(HEADLESS_DIALOG_SELECT, kHardDiskCombo + 0, kNoImage);
  HeadlessScriptDialogAction(HEADLESS_DIALOG_PRESS, IDOK);
  Open();
  // Taking the image out removes its path from the list too, so "Choose..." is back at position 1.
  EXPECT_EQ(Control(kHardDiskCombo + 0).items, (std::vector<std::string>{"None", "Choose..."}));
  EXPECT_EQ(ShellReadHardDisk(0), "");
  // The boxes weren't cleared between the two openings, so a count of one also shows that Cancel
  // offered no restart.
  EXPECT_EQ(HeadlessGetMessageBoxes().size(), 1u) << "the restart offered";
}
