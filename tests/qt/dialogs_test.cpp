// Message boxes, the file-open dialog with its read-only box, the colour dialog and dialogs from
// templates, answered the way a user would, from within their own event loops.
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QColorDialog>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "host/draw.h"
#include "host/host.h"
#include "frame/frame.h"
#include "devices/joystick.h"
#include "devices/serial.h"
#include "devices/speaker.h"
#include "disk/boot_rom.h"
#include "host/png.h"
#include "shell/pacing.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "video/video.h"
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
    ChooseInFileDialog(dialog, QFile::decodeName(image.c_str()));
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

TEST_F(QtFrame, TheSaveDialogTakesANewFileName) {
  TestFolder folder;
  const HostFileFilter filters[] = {{"Save States", "*.vstate"}};
  bool saving = false;
  AnswerModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (!dialog) {
      modal->close();
      return;
    }
    saving = dialog->acceptMode() == QFileDialog::AcceptSave;
    ChooseInFileDialog(dialog, QFile::decodeName((folder.Path() + "new.vstate").c_str()));
  });
  std::string path;
  ASSERT_TRUE(HostSaveFileDialog("Save State As", folder.Path().c_str(), filters, 1, path));
  EXPECT_EQ(path, folder.Path() + "new.vstate");
  EXPECT_TRUE(saving);
  AnswerModal([](QWidget* modal) { modal->close(); });
  EXPECT_FALSE(HostSaveFileDialog("Save State As", folder.Path().c_str(), filters, 1, path));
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

// Shown before the frame exists, it takes the scale the window will take.
TEST(ModelessDialog, GrowsWithTheWindowsScale) {
  HostDialog plain = HostShowModelessDialog(kWaitDialog);
  ASSERT_NE(plain, nullptr);
  QSize plainSize = static_cast<QWidget*>(plain)->size();
  HostCloseDialog(plain);
  HostSetWindowScale(3);
  HostDialog grown = HostShowModelessDialog(kWaitDialog);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(static_cast<QWidget*>(grown)->size(), plainSize * 3);
  HostCloseDialog(grown);
}

}  // namespace

// ---- A modal dialog with a procedure -----------------------------------------------------

namespace {

constexpr int kModalRadioA = 10;
constexpr int kModalRadioB = 11;
constexpr int kModalSlider = 12;
constexpr int kModalCombo = 13;
constexpr HostDialogControl kModalControls[] = {
    {kModalRadioA, HOST_CONTROL_RADIO, "&Authentic", 10, 10, 80, 10, HOST_CONTROL_GROUP_START},
    {kModalRadioB, HOST_CONTROL_RADIO, "&Custom", 10, 22, 80, 10, 0},
    {kModalSlider, HOST_CONTROL_TRACKBAR, "", 10, 40, 160, 15, HOST_CONTROL_TABSTOP | HOST_CONTROL_GROUP_START},
    {kModalCombo, HOST_CONTROL_COMBOBOX, "", 10, 60, 100, 56, HOST_CONTROL_TABSTOP},
    {IDOK, HOST_CONTROL_DEFAULT_BUTTON, "OK", 120, 6, 50, 15, HOST_CONTROL_TABSTOP},
    {IDCANCEL, HOST_CONTROL_BUTTON, "Cancel", 120, 24, 50, 15, HOST_CONTROL_TABSTOP},
};
constexpr HostDialogTemplate kModalDialog = {"MODAL_DIALOG", "Modal", 0, 0, 180, 100, "Sans Serif", 8, kModalControls,
                                             int(sizeof kModalControls / sizeof kModalControls[0])};

struct Received {
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
};
std::vector<Received> received;

intptr_t ModalProc(HostDialog dialog, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  received.push_back({message, wParam, lParam});
  if (message == MSG_INITDIALOG) {
    HostAddComboBoxItem(dialog, kModalCombo, "One");
    HostAddComboBoxItem(dialog, kModalCombo, "Two");
    HostSetComboBoxSelection(dialog, kModalCombo, 1);
    HostSetTrackbarRange(dialog, kModalSlider, 0, 40, 5, 10);
    HostSetTrackbarPosition(dialog, kModalSlider, 10);
    HostCheckDialogButton(dialog, kModalRadioA, true);
    HostEnableDialogControl(dialog, kModalSlider, false);
  }
  if (message == MSG_LBUTTONDOWN) {
    HostCheckDialogButton(dialog, kModalRadioB, true);
    HostEnableDialogControl(dialog, kModalSlider, true);
    HostSetTrackbarPosition(dialog, kModalSlider, int(lParam));
  }
  if (message == MSG_COMMAND && wParam == IDOK) HostEndDialog(dialog, HostGetTrackbarPosition(dialog, kModalSlider) + 100);
  if (message == MSG_COMMAND && wParam == IDCANCEL) HostEndDialog(dialog, 0);
  return 0;
}

template <typename Kind>
Kind* Find(QWidget* dialog, int id) {
  for (Kind* widget : dialog->findChildren<Kind*>())
    if (widget->property("controlId").toInt() == id) return widget;
  return nullptr;
}

TEST(ModalDialog, LaysOutItsControlsAndPassesAClickOnADisabledSliderToTheProcedure) {
  received.clear();
  bool checked = false;
  AnswerModal([&](QWidget* modal) {
    auto* slider = Find<QSlider>(modal, kModalSlider);
    auto* ok = Find<QPushButton>(modal, IDOK);
    auto* cancel = Find<QPushButton>(modal, IDCANCEL);
    auto* combo = Find<QComboBox>(modal, kModalCombo);
    auto* radio = Find<QRadioButton>(modal, kModalRadioA);
    if (!slider || !ok || !cancel || !combo || !radio) {
      modal->close();
      return;
    }
    checked = true;
    EXPECT_EQ(modal->windowTitle(), "Modal");
    EXPECT_TRUE(radio->isChecked());
    EXPECT_FALSE(slider->isEnabled());
    EXPECT_EQ(slider->value(), 10);
    EXPECT_EQ(slider->pageStep(), 5);
    EXPECT_EQ(slider->tickInterval(), 10);
    EXPECT_EQ(combo->currentText(), "Two");
    EXPECT_LT(combo->height(), slider->height() * 3) << "the open list is not part of the box";
    // Dialog units: the buttons at 120 across are as far right as the slider's end at 170 is.
    EXPECT_EQ(ok->geometry().left(), cancel->geometry().left());
    EXPECT_LT(ok->geometry().bottom(), cancel->geometry().top());
    EXPECT_GT(modal->width(), slider->geometry().right());
    // A press at three quarters of the disabled slider.
    QPoint at(slider->width() * 3 / 4, slider->height() / 2);
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_TRUE(slider->isEnabled());
    EXPECT_TRUE(Find<QRadioButton>(modal, kModalRadioB)->isChecked());
    EXPECT_NEAR(slider->value(), 30, 2);
    ok->click();
  });
  intptr_t result = HostRunModalDialog(kModalDialog, ModalProc);
  ASSERT_TRUE(checked) << "the dialog's controls were all made";
  ASSERT_FALSE(received.empty());
  EXPECT_EQ(received.front().message, uint32_t(MSG_INITDIALOG));
  int clicks = 0;
  for (const Received& each : received) clicks += each.message == MSG_LBUTTONDOWN;
  EXPECT_EQ(clicks, 1) << "the press counts once";
  EXPECT_NEAR(double(result), 130.0, 2.0);
}

TEST(ModalDialog, EscapeIsTheCancelButton) {
  received.clear();
  AnswerModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
  EXPECT_EQ(HostRunModalDialog(kModalDialog, ModalProc), 0);
  bool cancelled = false;
  for (const Received& each : received) cancelled |= each.message == MSG_COMMAND && each.wParam == IDCANCEL;
  EXPECT_TRUE(cancelled);
}

// A modal dialog opens in the middle of the frame that owns it, and whole on the screen when the
// frame stands near the screen's edge.
struct OwnerCase {
  const char* name;
  QPoint framePlace;
  bool centredOnFrame;
};
class ModalPlace : public QtFrame, public ::testing::WithParamInterface<OwnerCase> {};

TEST_P(ModalPlace, CentredOnItsOwnerAndWholeOnTheScreen) {
  frame->move(GetParam().framePlace);
  ASSERT_TRUE(WaitUntil([&] { return frame->pos() == GetParam().framePlace; }));
  QRect placed;
  AnswerModal([&](QWidget* modal) {
    placed = modal->frameGeometry();
    QTest::keyClick(modal, Qt::Key_Escape);
  });
  HostRunModalDialog(kModalDialog, ModalProc);
  ASSERT_FALSE(placed.isEmpty());
  QRect room = frame->screen()->availableGeometry();
  EXPECT_TRUE(room.contains(placed)) << placed.x() << "," << placed.y();
  QPoint offset = placed.center() - frame->frameGeometry().center();
  if (GetParam().centredOnFrame) {
    EXPECT_LE(offset.manhattanLength(), 2) << offset.x() << "," << offset.y();
  }
}

const OwnerCase kOwnerCases[] = {
    {"FrameInTheMiddle", QPoint(90, 60), true},
    {"FrameAtTheTopLeft", QPoint(0, 0), true},
    {"FramePastTheBottomRight", QPoint(700, 520), false},
};
INSTANTIATE_TEST_SUITE_P(Cases, ModalPlace, ::testing::ValuesIn(kOwnerCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The configuration dialog as the person sees it: its lists filled, its slider disabled at the
// machine's speed, every label whole inside the dialog.
TEST_F(QtFrame, TheConfigurationDialogShowsItsControlsWhole) {
  TestFolder folder;
  setenv("VINTRA_CONFIG_DIR", folder.Path().c_str(), 1);
  EmulationSpeed = 10;
  bool looked = false;
  AnswerModal([&](QWidget* modal) {
    looked = true;
    EXPECT_EQ(modal->windowTitle(), "Configuration");
    EXPECT_EQ(modal->parentWidget(), frame);
    for (QLabel* label : modal->findChildren<QLabel*>())
      EXPECT_TRUE(modal->rect().contains(label->geometry())) << label->text().toStdString();
    auto* slider = Find<QSlider>(modal, 108);
    ASSERT_NE(slider, nullptr);
    EXPECT_FALSE(slider->isEnabled());
    EXPECT_EQ(slider->value(), 10);
    auto* computer = Find<QComboBox>(modal, 101);
    ASSERT_NE(computer, nullptr);
    EXPECT_EQ(computer->count(), 2);
    bool computerMnemonic = false;  // "&Computer:" moves the focus to its list
    for (QLabel* label : modal->findChildren<QLabel*>()) computerMnemonic |= label->buddy() == computer;
    EXPECT_TRUE(computerMnemonic);
    Find<QPushButton>(modal, IDCANCEL)->click();
  });
  FrameShowConfigDialog();
  ASSERT_TRUE(looked);
  EXPECT_EQ(EmulationSpeed, 10u);
}

}  // namespace

namespace {

// The controls of a dialog made from a template, in the template's order.
std::vector<QWidget*> TemplateControls(QWidget* dialog) {
  std::vector<QWidget*> controls;
  for (QWidget* widget : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (widget->property("controlId").isValid()) controls.push_back(widget);
  return controls;
}

// A control's text as shown: its mnemonic marks taken out.
QString ShownText(QString text) { return text.remove(QRegularExpression("&(?!&)")); }

// The room a control's text needs across, beside what the style draws around it.
int TextRoom(QWidget* control) {
  QStyle* style = control->style();
  QFontMetrics metrics(control->font());
  if (auto* radio = qobject_cast<QRadioButton*>(control))
    return style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, radio) +
           style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, radio) +
           metrics.horizontalAdvance(ShownText(radio->text()));
  if (auto* button = qobject_cast<QPushButton*>(control))
    return 2 * (style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
                style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button)) +
           metrics.horizontalAdvance(ShownText(button->text()));
  if (auto* label = qobject_cast<QLabel*>(control)) return metrics.horizontalAdvance(ShownText(label->text()));
  if (auto* group = qobject_cast<QGroupBox*>(control)) return metrics.horizontalAdvance(ShownText(group->title()));
  return 0;
}

// The size of the style's own part of a control: a radio button's indicator, a slider's handle.
int StylePart(QWidget* control) {
  if (qobject_cast<QRadioButton*>(control)) return control->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, control);
  if (qobject_cast<QSlider*>(control)) return control->style()->pixelMetric(QStyle::PM_SliderLength, nullptr, control);
  return 0;
}

QString Name(QWidget* control) {
  return QString("%1 %2").arg(control->metaObject()->className()).arg(control->property("controlId").toInt());
}

// Opens the configuration dialog at the window's scale, lets `look` see it, and cancels it.
void LookAtTheConfigurationDialog(const std::function<void(QWidget*)>& look) {
  bool looked = false;
  AnswerModal([&](QWidget* modal) {
    looked = true;
    look(modal);
    Find<QPushButton>(modal, IDCANCEL)->click();
  });
  FrameShowConfigDialog();
  EXPECT_TRUE(looked);
}

class ConfigurationDialogAtScale : public QtFrame, public ::testing::WithParamInterface<int> {};

// Its font, and with it its dialog units, grows with the window: at every scale the dialog is
// its plain layout made as much larger as the window, the radio buttons' indicators and the
// slider's handle as well, each control lies whole inside it, none overlaps another (the group
// box holds its own whole), and every text fits its control.
TEST_P(ConfigurationDialogAtScale, KeepsItsProportionWithTheWindow) {
  int scale = GetParam();
  QSize plainSize;
  std::vector<QRect> plain;
  std::vector<int> plainParts;
  HostSetWindowScale(1);
  LookAtTheConfigurationDialog([&](QWidget* modal) {
    plainSize = modal->size();
    for (QWidget* control : TemplateControls(modal)) {
      plain.push_back(control->geometry());
      plainParts.push_back(StylePart(control));
    }
  });
  HostSetWindowScale(scale);
  ASSERT_EQ(frame->width(), 620 * scale);
  LookAtTheConfigurationDialog([&](QWidget* modal) {
    EXPECT_EQ(modal->size(), plainSize * scale);
    std::vector<QWidget*> controls = TemplateControls(modal);
    ASSERT_EQ(controls.size(), 24u);
    ASSERT_EQ(plain.size(), controls.size());
    for (size_t i = 0; i < controls.size(); ++i) {
      QWidget* control = controls[i];
      std::string name = Name(control).toStdString();
      bool combo = qobject_cast<QComboBox*>(control);
      // A drop-down list is as high as its font and the style make it.
      EXPECT_EQ(control->pos(), plain[i].topLeft() * scale) << name;
      EXPECT_EQ(control->width(), plain[i].width() * scale) << name;
      EXPECT_EQ(StylePart(control), plainParts[i] * scale) << name;
      if (!combo) {
        EXPECT_EQ(control->height(), plain[i].height() * scale) << name;
      }
      EXPECT_TRUE(modal->rect().contains(control->geometry())) << name;
      EXPECT_LE(TextRoom(control), control->width()) << name;
      if (!combo && !qobject_cast<QSlider*>(control)) {
        EXPECT_LE(QFontMetrics(control->font()).height(), control->height()) << name;
      }
      for (QWidget* other : controls) {
        if (other == control || !control->geometry().intersects(other->geometry())) continue;
        bool holds = qobject_cast<QGroupBox*>(control) && control->geometry().contains(other->geometry());
        bool held = qobject_cast<QGroupBox*>(other) && other->geometry().contains(control->geometry());
        EXPECT_TRUE(holds || held) << name << " overlaps " << Name(other).toStdString();
      }
    }
  });
}

INSTANTIATE_TEST_SUITE_P(Scales, ConfigurationDialogAtScale, ::testing::Range(1, kHostLargestWindowScale + 1),
                         [](const auto& info) { return "Scale" + std::to_string(info.param); });

}  // namespace

namespace {

// The configuration dialog as shown at scale 1 for a //e in colour at the machine's own speed,
// with the PC joystick, the sound card and no serial port, compared with
// tests/fixtures/qt/config_dialog.png; with VINTRA_WRITE_GOLDEN set it writes the picture there
// instead (look at it before keeping it).
TEST_F(QtFrame, GoldenConfigurationDialog) {
  HostSetWindowScale(1);
  MachineType = MACHINE_APPLE2E;
  monochrome = 0;
  JoystickType = JOYSTICK_PC;
  SoundType = SOUND_WAVE;
  SerialSetPort(0);
  EmulationSpeed = 10;
  QImage shown;
  LookAtTheConfigurationDialog([&](QWidget* modal) {
    // As the person sees it: the active window (its slider's ticks are drawn in another shade
    // while it is not). The window system activates it from within the dialog's loop, and the
    // first poll of a fresh process comes before that; QTest::qWaitForWindowActive would not
    // wait, since it counts the dialog as active while the frame it belongs to is.
    ASSERT_TRUE(WaitUntil([modal] { return QApplication::activeWindow() == modal; }));
    // The face the template names stands for one that scripts/debian-packages.txt installs.
    ASSERT_EQ(QFontInfo(modal->font()).family(), "Liberation Sans");
    shown = modal->grab().toImage().convertToFormat(QImage::Format_RGB32);
  });
  ASSERT_FALSE(shown.isNull());
  std::vector<uint32_t> picture;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) picture.push_back(shown.pixel(x, y) & 0xFFFFFF);
  std::string path = std::string(VINTRA_SOURCE_DIR) + "/tests/fixtures/qt/config_dialog.png";
  if (std::getenv("VINTRA_WRITE_GOLDEN")) {
    ASSERT_TRUE(HostWritePng(path.c_str(), shown.width(), shown.height(), picture.data())) << path;
    GTEST_SKIP() << "wrote " << path;
  }
  int width = 0, height = 0;
  std::vector<uint32_t> expected;
  ASSERT_TRUE(HostReadPng(path.c_str(), &width, &height, expected)) << "missing " << path;
  ASSERT_EQ(width, shown.width());
  ASSERT_EQ(height, shown.height());
  size_t differing = 0;
  for (size_t i = 0; i < picture.size(); ++i) differing += picture[i] != expected[i];
  EXPECT_EQ(differing, 0u) << "pixels differ from " << path;
}

}  // namespace

namespace {

// The configuration dialog at the machine's own speed with the authentic radio checked, made
// the active window so that keys reach it as a person's would; its other settings are ones that
// OK applies without a question.
void OpenTheConfigurationDialogAtMachineSpeed(const std::function<void(QWidget*)>& use) {
  MachineType = MACHINE_APPLE2E;
  monochrome = 0;
  JoystickType = JOYSTICK_KEYBOARD;
  SoundType = SOUND_DISABLED;
  SerialSetPort(0);
  EmulationSpeed = 10;
  SettingsWriteNumber("Configuration", "Custom Speed", 1, 0);
  bool used = false;
  AnswerModal([&](QWidget* modal) {
    used = true;
    ASSERT_TRUE(WaitUntil([modal] { return QApplication::activeWindow() == modal; }));
    use(modal);
  });
  FrameShowConfigDialog();
  EXPECT_TRUE(used);
}

// Answers the next message box with No, from within its own loop.
void AnswerTheNextBoxNo() {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    poll->stop();
    poll->deleteLater();
    box->button(QMessageBox::No)->click();
  });
  poll->start(5);
}

struct EnterCase {
  const char* name;
  int focused;  // the control that has the focus
  int pressed;  // the push button that Enter presses
};
void PrintTo(const EnterCase& c, std::ostream* out) { *out << c.name; }

const EnterCase kEnterCases[] = {
    {"OnCancel", IDCANCEL, IDCANCEL},
    {"OnBenchmark", 111, 111},
    {"OnRecalibrate", 112, 112},
    {"OnCards", 114, 114},
    {"OnOk", IDOK, IDOK},
    {"OnTheComputerList", 101, IDOK},
    {"OnTheAuthenticRadio", 106, IDOK},
};

class ConfigurationDialogEnter : public QtFrame, public ::testing::WithParamInterface<EnterCase> {};

// Enter presses the push button that has the focus; on any other control it is OK.
TEST_P(ConfigurationDialogEnter, PressesTheFocusedPushButtonElseOk) {
  std::vector<int> pressed;
  OpenTheConfigurationDialogAtMachineSpeed([&](QWidget* modal) {
    for (QPushButton* button : modal->findChildren<QPushButton*>()) {
      int id = button->property("controlId").toInt();
      QObject::connect(button, &QPushButton::clicked, [&pressed, id] { pressed.push_back(id); });
    }
    auto* focused = Find<QWidget>(modal, GetParam().focused);
    ASSERT_NE(focused, nullptr);
    focused->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(WaitUntil([focused] { return QApplication::focusWidget() == focused; }));
    if (GetParam().pressed == 112) AnswerTheNextBoxNo();
    QTest::keyClick(focused, Qt::Key_Return);
    // What Enter left open is cancelled, unless the dialog closes first.
    QTimer::singleShot(100, modal, [modal] { Find<QPushButton>(modal, IDCANCEL)->click(); });
  });
  ASSERT_FALSE(pressed.empty());
  EXPECT_EQ(pressed.front(), GetParam().pressed);
  TakeMessages();
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigurationDialogEnter, ::testing::ValuesIn(kEnterCases),
                         [](const auto& info) { return std::string(info.param.name); });

// "Color (TV)" chosen with the arrow keys in the video list and the scan lines ticked with the
// mouse apply and are saved on Enter, and the dialog shows them when it opens again.
TEST_F(QtFrame, ColorTvAndTheScanLinesAreChosenSavedAndShownAgain) {
  TestFolder folder;
  TestStartPass(folder, MACHINE_APPLE2E);  // a machine for the screen that OK redraws
  televisionColor = scanLines = false;
  OpenTheConfigurationDialogAtMachineSpeed([](QWidget* modal) {
    auto* video = Find<QComboBox>(modal, 105);
    auto* lines = Find<QCheckBox>(modal, 113);
    ASSERT_NE(video, nullptr);
    ASSERT_NE(lines, nullptr);
    ASSERT_EQ(video->currentText(), "Color");
    ASSERT_FALSE(lines->isChecked());
    video->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(WaitUntil([video] { return QApplication::focusWidget() == video; }));
    QTest::keyClick(video, Qt::Key_Down);
    QTest::keyClick(video, Qt::Key_Down);
    ASSERT_EQ(video->currentText(), "Color (TV)");
    QTest::mouseClick(lines, Qt::LeftButton, Qt::NoModifier, QPoint(lines->height() / 2, lines->height() / 2));
    ASSERT_TRUE(lines->isChecked());
    QTest::keyClick(lines, Qt::Key_Return);
  });
  EXPECT_TRUE(televisionColor);
  EXPECT_TRUE(scanLines);
  EXPECT_EQ(monochrome, 0);
  for (const char* name : {"Television Color", "Scan Lines"}) {
    uint32_t stored = 0;
    SettingsReadNumber("Configuration", name, 1, &stored);
    EXPECT_EQ(stored, 1u) << name;
  }
  QString shown;
  bool checked = false;
  OpenTheConfigurationDialogAtMachineSpeed([&](QWidget* modal) {
    shown = Find<QComboBox>(modal, 105)->currentText();
    checked = Find<QCheckBox>(modal, 113)->isChecked();
    Find<QPushButton>(modal, IDCANCEL)->click();
  });
  EXPECT_EQ(shown, "Color (TV)");
  EXPECT_TRUE(checked);
  TakeMessages();
}

// Choosing the custom speed with the mouse leaves the focus on the slider: the arrow keys move it.
TEST_F(QtFrame, ChoosingTheCustomSpeedLetsTheArrowKeysMoveTheSlider) {
  int moved = -1;
  QWidget* focusedAfter = nullptr;
  QSlider* slider = nullptr;
  OpenTheConfigurationDialogAtMachineSpeed([&](QWidget* modal) {
    slider = Find<QSlider>(modal, 108);
    auto* custom = Find<QRadioButton>(modal, 107);
    ASSERT_NE(slider, nullptr);
    ASSERT_NE(custom, nullptr);
    QTest::mouseClick(custom, Qt::LeftButton, Qt::NoModifier, QPoint(custom->height() / 2, custom->height() / 2));
    focusedAfter = QApplication::focusWidget();
    QTest::keyClick(focusedAfter, Qt::Key_Right);
    QTest::keyClick(focusedAfter, Qt::Key_Right);
    moved = slider->value();
    Find<QPushButton>(modal, IDCANCEL)->click();
  });
  EXPECT_EQ(focusedAfter, static_cast<QWidget*>(slider));
  EXPECT_EQ(moved, 12);
}

// Where the style draws the handle, and with it the tick, of `position` on `slider`.
QPoint HandleMiddle(QSlider* slider, int position) {
  QStyleOptionSlider option;
  option.initFrom(slider);
  option.orientation = slider->orientation();
  option.minimum = slider->minimum();
  option.maximum = slider->maximum();
  option.sliderPosition = option.sliderValue = position;
  option.tickPosition = slider->tickPosition();
  option.tickInterval = slider->tickInterval();
  option.pageStep = slider->pageStep();
  option.singleStep = slider->singleStep();
  option.subControls = QStyle::SC_All;
  return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center();
}

class ConfigurationSliderAtScale : public QtFrame, public ::testing::WithParamInterface<int> {};

// A click on the disabled slider picks the tick under the pointer, at its ends as well, at every
// scale of the window.
TEST_P(ConfigurationSliderAtScale, AClickOnTheDisabledSliderPicksTheTickUnderThePointer) {
  HostSetWindowScale(GetParam());
  std::vector<int> picked;
  const int ticks[] = {0, 10, 20, 30, 40};
  OpenTheConfigurationDialogAtMachineSpeed([&](QWidget* modal) {
    auto* slider = Find<QSlider>(modal, 108);
    auto* authentic = Find<QRadioButton>(modal, 106);
    ASSERT_NE(slider, nullptr);
    ASSERT_NE(authentic, nullptr);
    for (int tick : ticks) {
      ASSERT_FALSE(slider->isEnabled());
      QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, HandleMiddle(slider, tick));
      picked.push_back(slider->value());
      authentic->click();  // back to the machine's speed, the slider disabled again
    }
    Find<QPushButton>(modal, IDCANCEL)->click();
  });
  EXPECT_EQ(picked, std::vector<int>(std::begin(ticks), std::end(ticks)));
}

INSTANTIATE_TEST_SUITE_P(Scales, ConfigurationSliderAtScale, ::testing::Range(1, kHostLargestWindowScale + 1),
                         [](const auto& info) { return "Scale" + std::to_string(info.param); });

}  // namespace

namespace {

std::string StoredSlot(uint32_t slot) {
  char name[64] = "(missing)";
  std::string value = "Slot " + std::to_string(slot);
  SettingsReadString("Configuration", value.c_str(), 1, name, sizeof name);
  return name;
}

// "Cards…" on the screen menu opens the cards dialog; a person moves the Disk II from slot 6 to
// slot 5 and chooses "Exact" and the 13-sector Disk II ROM with the keys, presses OK with the
// mouse and declines the restart.
TEST_F(QtFrame, TheCardsDialogFromTheScreenMenuSavesTheCardsAPersonChose) {
  TestFolder data;
  data.Write(kDiskBootRom13Name, std::vector<uint8_t>(kDiskBootRomSize, 0x60));
  std::string savedProgramDirectory = ProgramDirectory;
  ProgramDirectory = data.Path();
  HostShowScreenMenu(100, 100, false);
  QMenu* menu = nullptr;
  ASSERT_TRUE(WaitUntil([&menu] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }));
  QAction* cards = nullptr;
  for (QAction* action : menu->actions())
    if (action->text() == QString::fromUtf8("Cards\u2026")) cards = action;
  ASSERT_NE(cards, nullptr);
  cards->trigger();
  menu->close();
  std::vector<HostMessage> posted = TakeMessages({MSG_USER_CARDS});
  ASSERT_EQ(posted.size(), 1u);

  bool used = false;
  AnswerModal([&](QWidget* modal) {
    used = true;
    EXPECT_EQ(modal->windowTitle(), "Cards");
    ASSERT_TRUE(WaitUntil([modal] { return QApplication::activeWindow() == modal; }));
    auto* slot5 = Find<QComboBox>(modal, 205);
    auto* slot6 = Find<QComboBox>(modal, 206);
    auto* timing = Find<QComboBox>(modal, 210);
    auto* diskRom = Find<QComboBox>(modal, 211);
    ASSERT_NE(slot5, nullptr);
    ASSERT_NE(slot6, nullptr);
    ASSERT_NE(timing, nullptr);
    ASSERT_NE(diskRom, nullptr);
    EXPECT_EQ(slot6->currentText(), "Disk II");
    EXPECT_EQ(timing->currentText(), "As specified");
    EXPECT_EQ(diskRom->currentText(), "16 sectors");
    slot5->setFocus(Qt::TabFocusReason);
    QTest::keyClick(slot5, Qt::Key_Home);  // "Empty", then "Serial Card", then the Disk II
    QTest::keyClick(slot5, Qt::Key_Down);
    QTest::keyClick(slot5, Qt::Key_Down);
    slot6->setFocus(Qt::TabFocusReason);
    QTest::keyClick(slot6, Qt::Key_Home);  // "Empty"
    timing->setFocus(Qt::TabFocusReason);
    QTest::keyClick(timing, Qt::Key_Down);
    EXPECT_EQ(slot5->currentText(), "Disk II");
    EXPECT_EQ(slot6->currentText(), "Empty");
    EXPECT_EQ(timing->currentText(), "Exact");
    QTest::keyClick(timing, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), diskRom) << "the Disk II ROM follows the timing";
    QTest::keyClick(diskRom, Qt::Key_Down);
    EXPECT_EQ(diskRom->currentText(), "13 sectors");
    AnswerTheNextBoxNo();
    QTest::mouseClick(Find<QPushButton>(modal, IDOK), Qt::LeftButton);
  });
  FrameWndProc(posted[0]);
  EXPECT_TRUE(used);
  EXPECT_EQ(StoredSlot(5), "Disk II");
  EXPECT_EQ(StoredSlot(6), "");
  EXPECT_EQ(StoredSlot(2), "Serial Card");
  EXPECT_EQ(ShellReadCpuTiming(), 1u);
  EXPECT_EQ(ShellReadDiskRom(), kDiskRom13);
  EXPECT_TRUE(TakeMessages({MSG_USER_RESTART}).empty()) << "the restart was declined";
  ProgramDirectory = savedProgramDirectory;
}

// "Cards…" in the configuration dialog, clicked with the mouse, closes it with its choices
// applied and the frame opens the cards dialog over the window; Cancel there saves nothing.
TEST_F(QtFrame, TheConfigurationDialogsCardsButtonOpensTheCardsDialog) {
  TestFolder folder;
  setenv("VINTRA_CONFIG_DIR", folder.Path().c_str(), 1);
  OpenTheConfigurationDialogAtMachineSpeed([](QWidget* modal) {
    auto* cards = Find<QPushButton>(modal, 114);
    ASSERT_NE(cards, nullptr);
    EXPECT_EQ(cards->text(), QString::fromUtf8("Car&ds\u2026"));
    QTest::mouseClick(cards, Qt::LeftButton);
  });
  std::vector<HostMessage> posted = TakeMessages({MSG_USER_CARDS});
  ASSERT_EQ(posted.size(), 1u);
  uint32_t joystick = 0;
  EXPECT_TRUE(SettingsReadNumber("Configuration", "Joystick Emulation", 1, &joystick)) << "the choices saved";
  EXPECT_EQ(joystick, uint32_t(JOYSTICK_KEYBOARD));
  bool shown = false;
  AnswerModal([&](QWidget* modal) {
    shown = true;
    EXPECT_EQ(modal->windowTitle(), "Cards");
    EXPECT_EQ(modal->parentWidget(), frame);
    QTest::mouseClick(Find<QPushButton>(modal, IDCANCEL), Qt::LeftButton);
  });
  FrameWndProc(posted[0]);
  EXPECT_TRUE(shown);
  EXPECT_EQ(StoredSlot(6), "(missing)") << "cancelled";
}

// A person picks "Choose..." in the "Hard Disk 1" list with the keys, takes an image in the file
// dialog, which lists the hard disks' images, and presses OK: the setting names it.
TEST_F(QtFrame, TheCardsDialogsHardDiskListChoosesAnImageThroughTheFileDialog) {
  TestFolder images;
  std::string image = images.Write("volume.hdv", std::vector<uint8_t>(512 * 16));
  ShellWriteDiskRom(kDiskRom16);  // the settings outlive a test: 13 sectors without DISK13.ROM is refused
  bool used = false;
  QStringList filters;
  AnswerModal([&](QWidget* modal) {
    used = true;
    auto* hardDisk1 = Find<QComboBox>(modal, 212);
    ASSERT_NE(hardDisk1, nullptr);
    EXPECT_EQ(hardDisk1->currentText(), "None");
    // The file dialog opens over the cards dialog, from within the key's event.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      poll->stop();
      poll->deleteLater();
      filters = dialog->nameFilters();
      ChooseInFileDialog(dialog, QFile::decodeName(image.c_str()));
    });
    poll->start(5);
    hardDisk1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(hardDisk1, Qt::Key_End);  // "Choose..."
    EXPECT_EQ(hardDisk1->currentText(), QFile::decodeName(image.c_str()));
    AnswerTheNextBoxNo();
    QTest::mouseClick(Find<QPushButton>(modal, IDOK), Qt::LeftButton);
  });
  FrameWndProc(HostMessage{MSG_USER_CARDS, 0, 0, ""});
  EXPECT_TRUE(used);
  ASSERT_EQ(filters.size(), 2);
  EXPECT_TRUE(filters[0].endsWith("(*.2mg *.hdv *.po)")) << filters[0].toStdString();
  EXPECT_EQ(ShellReadHardDisk(0), image);
  ShellWriteHardDisk(0, "");  // the settings outlive the test, the image does not
}

}  // namespace
