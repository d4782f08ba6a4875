// Message boxes, the file-open dialog with its read-only box, the colour dialog and dialogs from
// templates, answered the way a user would, from within their own event loops.
#include <QCheckBox>
#include <QColorDialog>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cstdlib>
#include <ostream>

#include "host/draw.h"
#include "host/host.h"
#include "tests/qt/qt_fixture.h"
#include "tests/support/test_support.h"

namespace {

struct BoxCase {
  const char* name;
  unsigned style;
  QMessageBox::Icon icon;
  QMessageBox::StandardButtons buttons;
  QMessageBox::StandardButton clicked;  // NoButton: the box is closed with Escape
  int answer;
};
void PrintTo(const BoxCase& c, std::ostream* out) { *out << c.name; }

const BoxCase kBoxCases[] = {
    {"QuestionNo", MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND, QMessageBox::Question,
     QMessageBox::Yes | QMessageBox::No, QMessageBox::No, IDNO},
    {"QuestionYes", MB_YESNO | MB_ICONQUESTION, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
     QMessageBox::Yes, IDYES},
    {"WarningOk", MB_OK | MB_ICONWARNING, QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok, IDOK},
    {"ErrorClosed", MB_OK | MB_ICONERROR, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::NoButton, IDOK},
    {"InformationCancelled", MB_OKCANCEL | MB_ICONINFORMATION, QMessageBox::Information,
     QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::NoButton, IDCANCEL},
};

class MessageBox : public QtFrame, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(MessageBox, ShowsItsButtonsAndIconOwnedByTheFrame) {
  const BoxCase& c = GetParam();
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  QWidget* owner = nullptr;
  QString text, title;
  AnswerModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) {
      modal->close();
      return;
    }
    icon = box->icon();
    buttons = box->standardButtons();
    owner = box->parentWidget();
    text = box->text();
    title = box->windowTitle();
    if (c.clicked == QMessageBox::NoButton)
      box->reject();
    else
      box->button(c.clicked)->click();
  });
  EXPECT_EQ(HostMessageBox("Are you sure?\n\nReally.", "Benchmarks", c.style, HostGetFrameWindow()), c.answer);
  EXPECT_EQ(icon, c.icon);
  EXPECT_EQ(buttons, c.buttons);
  EXPECT_EQ(owner, frame);
  EXPECT_EQ(text, "Are you sure?\n\nReally.");
  EXPECT_EQ(title, "Benchmarks");
}

INSTANTIATE_TEST_SUITE_P(Cases, MessageBox, ::testing::ValuesIn(kBoxCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A box without an owner stands alone, and so does one whose owner is no window of ours.
TEST_F(QtFrame, AMessageBoxWithoutAKnownOwnerStandsAlone) {
  int stranger = 0;
  for (HostWindow given : {HostWindow(nullptr), HostWindow(&stranger)}) {
    QWidget* owner = frame;
    AnswerModal([&](QWidget* modal) {
      owner = modal->parentWidget();
      modal->close();
    });
    EXPECT_EQ(HostMessageBox("Unable to open the file.", "Vintra", MB_OK, given), IDOK);
    EXPECT_EQ(owner, nullptr);
  }
}

const HostFileFilter kFilters[] = {
    {"All Images", "*.apl;*.bin;*.do;*.dsk;*.iie;*.nib;*.po"},
    {"Disk Images (*.bin,*.do,*.dsk,*.iie,*.nib,*.po)", "*.bin;*.do;*.dsk;*.iie;*.nib;*.po"},
    {"All Files", "*.*"},
};

TEST_F(QtFrame, TheFileDialogHasAReadOnlyBox) {
  TestFolder folder;
  std::string image = folder.Write("game.dsk", {1, 2, 3});
  QStringList filters;
  QString title;
  bool boxFound = false;
  AnswerModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (!dialog) {
      modal->close();
      return;
    }
    filters = dialog->nameFilters();
    title = dialog->windowTitle();
    QCheckBox* box = dialog->findChild<QCheckBox*>();
    boxFound = box && box->text().contains("read-only");
    if (box) box->setChecked(true);
    dialog->selectFile(QFile::decodeName(image.c_str()));
    static_cast<QDialog*>(dialog)->accept();  // as the Open button does
  });
  std::string path;
  bool readOnly = false;
  ASSERT_TRUE(HostOpenFileDialog("Select Disk Image For Drive 1", folder.Path().c_str(), kFilters, 3, path, readOnly));
  EXPECT_EQ(path, image);
  EXPECT_TRUE(readOnly);
  EXPECT_TRUE(boxFound);
  EXPECT_EQ(title, "Select Disk Image For Drive 1");
  EXPECT_EQ(filters, QStringList({"All Images (*.apl *.bin *.do *.dsk *.iie *.nib *.po)",
                                  "Disk Images (*.bin,*.do,*.dsk,*.iie,*.nib,*.po) (*.bin *.do *.dsk *.iie *.nib *.po)",
                                  "All Files (*)"}));

  AnswerModal([](QWidget* modal) { modal->close(); });
  EXPECT_FALSE(HostOpenFileDialog("Select Disk Image For Drive 2", folder.Path().c_str(), kFilters, 3, path, readOnly));
}

TEST_F(QtFrame, TheColorDialogStartsAtTheColorAndKeepsTheCustomOnes) {
  uint32_t custom[16] = {};
  custom[0] = HostRgb(9, 8, 7);
  QColor start, firstCustom;
  AnswerModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QColorDialog*>(modal);
    if (!dialog) {
      modal->close();
      return;
    }
    start = dialog->currentColor();
    firstCustom = QColorDialog::customColor(0);
    QColorDialog::setCustomColor(1, QColor(1, 2, 3));
    dialog->setCurrentColor(QColor(0x10, 0x20, 0x30));
    dialog->accept();
  });
  uint32_t color = HostRgb(0x20, 0xC0, 0x00);
  ASSERT_TRUE(HostChooseColor(&color, custom));
  EXPECT_EQ(color, HostRgb(0x10, 0x20, 0x30));
  EXPECT_EQ(start, QColor(0x20, 0xC0, 0x00));
  EXPECT_EQ(firstCustom, QColor(9, 8, 7));
  EXPECT_EQ(custom[1], HostRgb(1, 2, 3));

  AnswerModal([](QWidget* modal) { modal->close(); });
  EXPECT_FALSE(HostChooseColor(&color, custom));
  EXPECT_EQ(color, HostRgb(0x10, 0x20, 0x30)) << "a cancel leaves the colour";
}

const HostDialogControl kWaitControls[] = {
    {101, HOST_CONTROL_ICON, "VINTRA_ICON", 6, 10, 18, 20, 0},
    {-1, HOST_CONTROL_TEXT, "Calibrating emulator; please wait...", 30, 17, 118, 8, 0},
};
const HostDialogTemplate kWaitDialog = {"CALIBRATION_DIALOG", "Vintra", 40, 40, 150, 43, "MS Sans Serif", 8,
                                        kWaitControls, 2};

// The window is up and drawn when the call returns, centred, with its controls in place and
// the program's icon in its icon control.
TEST(ModelessDialog, IsShownCentredWithItsControlsAndCloses) {
  std::vector<uint32_t> icon32(32 * 32, 0xFF2040C0);
  HostSetProgramIcon(icon32.data(), 32);
  HostDialog handle = HostShowModelessDialog(kWaitDialog);
  ASSERT_NE(handle, nullptr);
  QPointer<QWidget> dialog = static_cast<QWidget*>(handle);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->windowTitle(), "Vintra");
  QPoint centre = dialog->frameGeometry().center();
  QPoint screen = dialog->screen()->availableGeometry().center();
  EXPECT_LE(std::abs(centre.x() - screen.x()), 1);
  EXPECT_LE(std::abs(centre.y() - screen.y()), 1);
  QLabel* text = nullptr;
  QLabel* icon = nullptr;
  for (QLabel* label : dialog->findChildren<QLabel*>()) (label->text().isEmpty() ? icon : text) = label;
  ASSERT_NE(text, nullptr);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(text->text(), "Calibrating emulator; please wait...");
  EXPECT_LT(icon->geometry().right(), text->geometry().left()) << "the icon at the left of the text";
  ASSERT_FALSE(icon->pixmap().isNull());
  QImage shown = icon->pixmap().toImage();
  EXPECT_EQ(shown.pixel(shown.width() / 2, shown.height() / 2), qRgb(0x20, 0x40, 0xC0));
  EXPECT_GT(dialog->width(), text->geometry().right());
  // An owner of a message box, as the configuration dialog is.
  QWidget* owner = nullptr;
  AnswerModal([&](QWidget* modal) {
    owner = modal->parentWidget();
    modal->close();
  });
  HostMessageBox("You cannot change the serial port while it is in use.", "Configuration", MB_OK, handle);
  EXPECT_EQ(owner, dialog.data());
  HostCloseDialog(handle);
  EXPECT_TRUE(dialog.isNull());
  HostCloseDialog(handle);  // a second close finds nothing
}

}  // namespace
