// The Qt host's dialogs: message boxes, the file-open dialog with its read-only box, the colour
// dialog, and modeless dialogs laid out from templates.
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/draw.h"
#include "host/host.h"
#include "host/posix/posix.h"
#include "host/qt/qt_host.h"
#include "host/qt/qt_parts.h"
#include "host/window.h"

#include <xcb/xcb.h>

namespace {

constexpr unsigned kButtonsMask = 0x000F;
constexpr unsigned kIconMask = 0x00F0;
constexpr int kCustomColors = 16;
constexpr const char* kReadOnlyText = "Open as &read-only";
constexpr int kDefaultPointSize = 8;
// A template's points are measured on the display its units were drawn for, of 96 dots per
// inch, whatever the screen's own density.
constexpr int kTemplateDotsPerInch = 96;
constexpr int kPointsPerInch = 72;
// A window is drawn once the window system has shown it; a server that never says so is not
// waited for longer than this.
constexpr int kExposeWaitMs = 1000;
constexpr auto kExposePoll = std::chrono::milliseconds(5);
constexpr const char* kAverageLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int kDialogUnitsAcross = 4;  // dialog units in the font's average character width
constexpr int kDialogUnitsDown = 8;    // dialog units in its height

std::vector<QDialog*> dialogs;  // the modeless dialogs open, oldest first

// The sizes of the style's own parts of the controls that grow with a dialog's scale.
constexpr QStyle::PixelMetric kScaledMetrics[] = {
    QStyle::PM_ExclusiveIndicatorWidth, QStyle::PM_ExclusiveIndicatorHeight, QStyle::PM_RadioButtonLabelSpacing,
    QStyle::PM_IndicatorWidth,          QStyle::PM_IndicatorHeight,          QStyle::PM_CheckBoxLabelSpacing,
    QStyle::PM_SliderThickness,         QStyle::PM_SliderLength,             QStyle::PM_SliderControlThickness,
    QStyle::PM_SliderTickmarkOffset,    QStyle::PM_ButtonMargin,
};

// The application's style with the indicators, the slider's handle and ticks and the buttons'
// margins grown by a dialog's scale, as its text is.
class ScaledStyle final : public QProxyStyle {
 public:
  explicit ScaledStyle(int factor) : QProxyStyle(QStyleFactory::create(QApplication::style()->name())), scale(factor) {}
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    int size = QProxyStyle::pixelMetric(metric, option, widget);
    return std::find(std::begin(kScaledMetrics), std::end(kScaledMetrics), metric) != std::end(kScaledMetrics) ? size * scale : size;
  }

 private:
  int scale;
};

// The dialogs' styles by scale, made when first needed (none for scale 1: the application's).
std::unique_ptr<QStyle> scaledStyles[kHostLargestWindowScale + 1];

// The style of a dialog's controls at `scale`, null for the application's own.
QStyle* StyleAt(int scale) {
  if (scale <= 1 || scale > kHostLargestWindowScale) return nullptr;
  if (!scaledStyles[scale]) scaledStyles[scale] = std::make_unique<ScaledStyle>(scale);
  return scaledStyles[scale].get();
}

struct BoxButtons {
  QMessageBox::StandardButtons buttons;
  QMessageBox::StandardButton first;   // the default
  QMessageBox::StandardButton escape;  // what closing the box answers
};

BoxButtons ButtonsOf(unsigned style) {
  switch (style & kButtonsMask) {
    case MB_YESNO: return {QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, QMessageBox::No};
    case MB_OKCANCEL: return {QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok, QMessageBox::Cancel};
    default: return {QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok};
  }
}

QMessageBox::Icon IconOf(unsigned style) {
  switch (style & kIconMask) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

int AnswerOf(QMessageBox::StandardButton button) {
  switch (button) {
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return IDOK;
  }
}


// "name" and "*.a;*.b" as Qt's "name (*.a *.b)"; "*.*" matches every file, with a dot or not.
QString NameFilter(const HostFileFilter& filter) {
  QStringList patterns;
  for (const QString& pattern : QString::fromLocal8Bit(filter.patterns).split(';', Qt::SkipEmptyParts))
    patterns << (pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern.trimmed());
  return QString::fromLocal8Bit(filter.name) + QStringLiteral(" (") + patterns.join(' ') + QStringLiteral(")");
}

QColor ColorOf(uint32_t color) { return QColor(color & 0xFF, color >> 8 & 0xFF, color >> 16 & 0xFF); }

uint32_t ValueOf(const QColor& color) { return HostRgb(uint8_t(color.red()), uint8_t(color.green()), uint8_t(color.blue())); }

// Dialog units of a font, as the window system measures them: across, a quarter of the
// average letter's width; down, an eighth of the font's height. They are measured on the
// template's font at its own size and grown by the frame's picture scale, so that a dialog is
// its plain layout made larger as the window's picture is.
struct DialogUnits {
  int across;
  int down;
  int scale;
  QRect Rect(int x, int y, int width, int height) const {
    return QRect(x * across / kDialogUnitsAcross * scale, y * down / kDialogUnitsDown * scale,
                 width * across / kDialogUnitsAcross * scale, height * down / kDialogUnitsDown * scale);
  }
};

DialogUnits UnitsOf(const QFont& font, int scale) {
  QFontMetrics metrics(font);
  int letters = int(std::char_traits<char>::length(kAverageLetters));
  int average = (metrics.horizontalAdvance(QString::fromLatin1(kAverageLetters)) / (letters / 2) + 1) / 2;
  return {std::max(1, average), std::max(1, metrics.height()), scale};
}

// A template's font in pixels, its points measured at the templates' own density.
QFont TemplateFont(const HostDialogTemplate& layout) {
  QFont font(QString::fromLatin1(layout.font ? layout.font : ""));
  int points = layout.pointSize > 0 ? layout.pointSize : kDefaultPointSize;
  font.setPixelSize((points * kTemplateDotsPerInch + kPointsPerInch / 2) / kPointsPerInch);
  return font;
}

// Whether `plain`'s letters at `pixels` are no wider and no taller than at its own size times
// `scale`.
bool FitsGrownRoom(const QFont& plain, int pixels, int scale) {
  QFont grown = plain;
  grown.setPixelSize(pixels);
  QFontMetrics metrics(grown), plainMetrics(plain);
  QString letters = QString::fromLatin1(kAverageLetters);
  return metrics.horizontalAdvance(letters) <= plainMetrics.horizontalAdvance(letters) * scale &&
         metrics.height() <= plainMetrics.height() * scale;
}

// Gives `dialog` the template's font at the frame's picture scale and returns its units. The
// font is the largest whose letters fit the plain font's room times the scale, so that every
// text keeps at least the room it has in the plain dialog.
DialogUnits ApplyTemplateFont(QDialog* dialog, const HostDialogTemplate& layout) {
  QFont plain = TemplateFont(layout);
  int scale = QtGetPictureScale();
  int pixels = plain.pixelSize() * scale;
  while (pixels > plain.pixelSize() && !FitsGrownRoom(plain, pixels, scale)) --pixels;
  QFont font = plain;
  font.setPixelSize(pixels);
  dialog->setFont(font);
  return UnitsOf(plain, scale);
}

QPixmap ProgramIcon(const QWidget* widget, const QSize& size) {
  QIcon icon = QApplication::windowIcon();
  if (icon.isNull()) icon = widget->style()->standardIcon(QStyle::SP_ComputerIcon);
  return icon.pixmap(size);
}

// A static text's place in its box: left, centred or right, at its top.
Qt::Alignment TextAlignment(uint32_t flags) {
  Qt::Alignment across = (flags & HOST_CONTROL_CENTER) ? Qt::AlignHCenter : (flags & HOST_CONTROL_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
  return across | Qt::AlignTop;
}

// A slider that tells the position whose tick lies under a point, as a press on it with the
// style's absolute-set button would choose: its handle's middle goes to the point.
class TemplateSlider final : public QSlider {
 public:
  explicit TemplateSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) { setTickPosition(QSlider::TicksBelow); }
  int PositionAt(int x) const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    int span = groove.width() - handle.width();
    int handleMiddle = handle.center().x() - handle.left();
    return QStyle::sliderValueFromPosition(minimum(), maximum(), x - handleMiddle - groove.x(), std::max(1, span));
  }
};

// A new control of a template's kind; radio buttons of one group (from one with
// HOST_CONTROL_GROUP_START to the next) exclude each other.
QWidget* NewControl(const HostDialogControl& control, const QRect& place, QDialog* dialog, QButtonGroup*& radios) {
  QString text = QString::fromLocal8Bit(control.text ? control.text : "");
  switch (control.kind) {
    case HOST_CONTROL_TEXT: {
      auto* label = new QLabel(text, dialog);
      label->setWordWrap(true);
      label->setAlignment(TextAlignment(control.flags));
      return label;
    }
    case HOST_CONTROL_ICON: {
      auto* label = new QLabel(dialog);
      int side = std::min(place.width(), place.height());
      label->setPixmap(ProgramIcon(dialog, QSize(side, side)));
      return label;
    }
    case HOST_CONTROL_GROUP: return new QGroupBox(text, dialog);
    case HOST_CONTROL_BUTTON: return new QPushButton(text, dialog);
    case HOST_CONTROL_DEFAULT_BUTTON: {
      auto* button = new QPushButton(text, dialog);
      button->setDefault(true);
      return button;
    }
    case HOST_CONTROL_RADIO: {
      auto* radio = new QRadioButton(text, dialog);
      if (!radios || (control.flags & HOST_CONTROL_GROUP_START)) radios = new QButtonGroup(dialog);
      radios->addButton(radio);
      return radio;
    }
    case HOST_CONTROL_CHECKBOX: return new QCheckBox(text, dialog);
    case HOST_CONTROL_COMBOBOX: return new QComboBox(dialog);
    case HOST_CONTROL_TRACKBAR: return new TemplateSlider(dialog);
  }
  return nullptr;
}

// A control of a template in the dialog's style for its scale, at its place; null for a kind
// that has none.
QWidget* MakeControl(const HostDialogControl& control, const DialogUnits& units, QDialog* dialog, QButtonGroup*& radios) {
  QRect place = units.Rect(control.x, control.y, control.width, control.height);
  QWidget* widget = NewControl(control, place, dialog, radios);
  if (!widget) return nullptr;
  if (QStyle* style = StyleAt(units.scale)) widget->setStyle(style);
  // A drop-down list's height in the template includes its open list; it keeps its own, which
  // its style gives.
  if (control.kind == HOST_CONTROL_COMBOBOX) place.setHeight(widget->sizeHint().height());
  widget->setGeometry(place);
  widget->setProperty("controlId", control.id);
  return widget;
}

// Lays `dialog` out from `layout` (name, caption, font, controls, size) and counts it among the
// open dialogs. Returns its controls in the template's order, null where one was not made.
std::vector<QWidget*> BuildDialog(QDialog* dialog, const HostDialogTemplate& layout) {
  dialog->setObjectName(QString::fromLatin1(layout.name));
  dialog->setWindowTitle(QString::fromLocal8Bit(layout.caption));
  DialogUnits units = ApplyTemplateFont(dialog, layout);
  QButtonGroup* radios = nullptr;
  std::vector<QWidget*> controls;
  for (int i = 0; i < layout.controlCount; ++i) controls.push_back(MakeControl(layout.controls[i], units, dialog, radios));
  dialog->setFixedSize(units.Rect(0, 0, layout.width, layout.height).size());
  dialogs.push_back(dialog);
  return controls;
}

// Puts `window` with its frame in the middle of the screen's free area.
void CentreOnScreen(QWidget* window) {
  QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect outer = QtOuterRect(window);
  outer.moveCenter(screen->availableGeometry().center());
  window->move(outer.topLeft());
}

// Puts `window` with its frame in the middle of its owner's, kept whole within the owner's screen;
// a window without a shown owner goes in the middle of the screen.
void CentreOnOwner(QWidget* window) {
  QWidget* owner = window->parentWidget();
  QScreen* screen = owner ? owner->screen() : nullptr;
  if (!owner || !owner->isVisible() || !screen) return CentreOnScreen(window);
  QRect outer = QtOuterRect(window);
  outer.moveCenter(owner->frameGeometry().center());
  window->move(QtKeepWithin(outer, screen->availableGeometry()));
}

// The window manager's hints of the X window system's "_MOTIF_WM_HINTS" property.
constexpr uint32_t kHintFunctions = 1u << 0;
constexpr uint32_t kHintDecorations = 1u << 1;
constexpr uint32_t kFunctionMove = 1u << 2;
constexpr uint32_t kDecorationBorder = 1u << 1;
constexpr uint32_t kDecorationTitle = 1u << 3;
constexpr char kMotifHints[] = "_MOTIF_WM_HINTS";

// Tells an X window manager that `window` may only be moved: a caption and a border, but no
// minimize, maximize or close buttons. Qt's own hints leave every function offered where no
// button is asked for.
void OfferMoveOnly(QWidget* window) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return;
  xcb_connection_t* connection = x11->connection();
  xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(sizeof kMotifHints - 1), kMotifHints);
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(connection, cookie, nullptr);
  if (!atom) return;
  const uint32_t hints[5] = {kHintFunctions | kHintDecorations, kFunctionMove, kDecorationBorder | kDecorationTitle, 0, 0};
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), atom->atom, atom->atom, 32,
                      5, hints);
  std::free(atom);
  xcb_flush(connection);
}

// Shows `window` and returns once the window system has it on the screen and it is painted.
void DrawNow(QWidget* window) {
  window->show();
  QElapsedTimer waited;
  waited.start();
  while (!(window->windowHandle() && window->windowHandle()->isExposed()) && waited.elapsed() < kExposeWaitMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    std::this_thread::sleep_for(kExposePoll);
  }
  window->repaint();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace

QWidget* QtFindOwner(void* owner) {
  if (!owner) return nullptr;
  if (owner == HostGetFrameWindow()) return QtHostGetFrameWidget();
  for (QDialog* dialog : dialogs)
    if (static_cast<QWidget*>(dialog) == owner) return dialog;
  return nullptr;
}

void QtDialogsReset() {
  for (QDialog* dialog : dialogs) delete dialog;
  dialogs.clear();
  for (std::unique_ptr<QStyle>& style : scaledStyles) style.reset();
}

// ---- Message boxes -----------------------------------------------------------------------

int HostMessageBox(const char* text, const char* caption, unsigned style, HostWindow owner) {
  BoxButtons buttons = ButtonsOf(style);
  if (!QtHostStart()) {
    PosixPrintMessageBox(caption, text);
    return AnswerOf(buttons.first);
  }
  QMessageBox box(IconOf(style), QString::fromLocal8Bit(caption), QString::fromLocal8Bit(text), buttons.buttons,
                  QtFindOwner(owner));
  box.setDefaultButton(buttons.first);
  box.setEscapeButton(buttons.escape);
  if (style & MB_SETFOREGROUND) {
    box.show();
    box.raise();
    box.activateWindow();
  }
  box.exec();
  QMessageBox::StandardButton chosen = box.standardButton(box.clickedButton());
  return AnswerOf(chosen == QMessageBox::NoButton ? buttons.escape : chosen);
}

// ---- The file-open dialog ----------------------------------------------------------------

namespace {

// The open and the save dialog alike: the toolkit's own dialog, not the desktop's (the open
// dialog's read-only box goes into it), with the filters as the name filters.
void SetUpFileDialog(QFileDialog& dialog, QFileDialog::AcceptMode accept, QFileDialog::FileMode mode,
                     const HostFileFilter* filters, int filterCount) {
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(accept);
  dialog.setFileMode(mode);
  QStringList names;
  for (int i = 0; i < filterCount; ++i) names << NameFilter(filters[i]);
  dialog.setNameFilters(names);
}

}  // namespace

bool HostOpenFileDialog(const char* title, const char* initialDirectory, const HostFileFilter* filters,
                        int filterCount, std::string& path, bool& readOnly) {
  if (!QtHostStart()) return false;
  QFileDialog dialog(QtHostGetFrameWidget(), QString::fromLocal8Bit(title),
                     QFile::decodeName(initialDirectory ? initialDirectory : ""));
  SetUpFileDialog(dialog, QFileDialog::AcceptOpen, QFileDialog::ExistingFile, filters, filterCount);
  auto* box = new QCheckBox(QString::fromLatin1(kReadOnlyText), &dialog);
  if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
    grid->addWidget(box, grid->rowCount(), 0, 1, grid->columnCount());
  else if (dialog.layout())
    dialog.layout()->addWidget(box);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  path = QFile::encodeName(dialog.selectedFiles().front()).toStdString();
  readOnly = box->isChecked();
  return true;
}

bool HostSaveFileDialog(const char* title, const char* initialDirectory, const HostFileFilter* filters,
                        int filterCount, std::string& path) {
  if (!QtHostStart()) return false;
  QFileDialog dialog(QtHostGetFrameWidget(), QString::fromLocal8Bit(title),
                     QFile::decodeName(initialDirectory ? initialDirectory : ""));
  SetUpFileDialog(dialog, QFileDialog::AcceptSave, QFileDialog::AnyFile, filters, filterCount);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  path = QFile::encodeName(dialog.selectedFiles().front()).toStdString();
  return true;
}

// ---- The colour dialog -------------------------------------------------------------------

// The custom colours come back as the user left them, chosen or cancelled.
bool HostChooseColor(uint32_t* color, uint32_t customColors[16]) {
  if (!QtHostStart()) return false;
  int customs = std::min(kCustomColors, QColorDialog::customCount());
  for (int i = 0; i < customs; ++i) QColorDialog::setCustomColor(i, ColorOf(customColors[i]));
  QColorDialog dialog(ColorOf(*color), QtHostGetFrameWidget());
  dialog.setOption(QColorDialog::DontUseNativeDialog);
  bool chosen = dialog.exec() == QDialog::Accepted;
  for (int i = 0; i < customs; ++i) customColors[i] = ValueOf(QColorDialog::customColor(i));
  if (chosen) *color = ValueOf(dialog.selectedColor());
  return chosen;
}

// ---- Dialog templates --------------------------------------------------------------------

HostDialog HostShowModelessDialog(const HostDialogTemplate& layout) {
  if (!QtHostStart()) return nullptr;
  auto* dialog = new QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  BuildDialog(dialog, layout);
  CentreOnScreen(dialog);
  OfferMoveOnly(dialog);
  DrawNow(dialog);
  CentreOnScreen(dialog);  // a window manager's frame is known once it is shown
  return static_cast<QWidget*>(dialog);
}

void HostCloseDialog(HostDialog handle) {
  auto open = std::find_if(dialogs.begin(), dialogs.end(),
                           [handle](QDialog* dialog) { return static_cast<QWidget*>(dialog) == handle; });
  if (open == dialogs.end()) return;
  QDialog* dialog = *open;
  dialogs.erase(open);
  delete dialog;
}

// ---- Modal dialogs with a procedure ------------------------------------------------------

namespace {

// A modal dialog whose procedure gets the controls' messages; closing it from its caption or
// with Escape is the Cancel button.
class ModalDialog : public QDialog {
 public:
  ModalDialog(HostDialogProc procedure) : QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint), proc(procedure) {}
  void Send(uint32_t message, uintptr_t wParam, intptr_t lParam) { proc(static_cast<QWidget*>(this), message, wParam, lParam); }
  void reject() override { Send(MSG_COMMAND, IDCANCEL, 0); }
  bool settingByProgram = false;  // a position set by the procedure is not a move of the person's
  ulong lastClick = ~0ul;         // a click seen by both the slider and the dialog counts once

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  HostDialogProc proc;
};

ModalDialog* AsModal(HostDialog dialog) { return static_cast<ModalDialog*>(static_cast<QDialog*>(static_cast<QWidget*>(dialog))); }

QWidget* ControlOf(HostDialog dialog, int id) {
  for (QWidget* widget : AsModal(dialog)->findChildren<QWidget*>())
    if (widget->property("controlId").isValid() && widget->property("controlId").toInt() == id) return widget;
  return nullptr;
}

template <typename Kind>
Kind* ControlAs(HostDialog dialog, int id) {
  return qobject_cast<Kind*>(ControlOf(dialog, id));
}

// A press on a disabled slider goes to the dialog with the position under it.
bool ModalDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::MouseButtonPress) return QDialog::eventFilter(watched, event);
  auto* press = static_cast<QMouseEvent*>(event);
  for (QSlider* slider : findChildren<QSlider*>()) {
    if (slider->isEnabled()) continue;
    QPoint at = slider->mapFromGlobal(press->globalPosition().toPoint());
    if (!slider->rect().contains(at)) continue;
    if (press->timestamp() == lastClick) return true;
    lastClick = press->timestamp();
    Send(MSG_LBUTTONDOWN, uintptr_t(slider->property("controlId").toInt()), static_cast<TemplateSlider*>(slider)->PositionAt(at.x()));
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void Connect(ModalDialog* dialog, QWidget* widget, int id) {
  auto command = [dialog, id]() { dialog->Send(MSG_COMMAND, uintptr_t(id), 0); };
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) QObject::connect(button, &QAbstractButton::clicked, dialog, command);
  if (auto* combo = qobject_cast<QComboBox*>(widget)) QObject::connect(combo, &QComboBox::activated, dialog, command);
  if (auto* slider = qobject_cast<QSlider*>(widget)) {
    QObject::connect(slider, &QSlider::valueChanged, dialog, [dialog, id](int value) {
      if (!dialog->settingByProgram) dialog->Send(MSG_HSCROLL, uintptr_t(id), value);
    });
    slider->installEventFilter(dialog);
  }
}

}  // namespace

intptr_t HostRunModalDialog(const HostDialogTemplate& layout, HostDialogProc proc) {
  if (!QtHostStart()) return -1;
  auto* dialog = new ModalDialog(proc);
  dialog->setParent(QtHostGetFrameWidget(), dialog->windowFlags());
  std::vector<QWidget*> controls = BuildDialog(dialog, layout);
  QWidget* previousStop = nullptr;
  QLabel* waitingBuddy = nullptr;  // a text's mnemonic moves the focus to the control after it
  for (int i = 0; i < layout.controlCount; ++i) {
    const HostDialogControl& control = layout.controls[i];
    QWidget* widget = controls[size_t(i)];
    if (!widget) continue;
    if (waitingBuddy) waitingBuddy->setBuddy(widget);
    waitingBuddy = control.kind == HOST_CONTROL_TEXT && std::strchr(control.text ? control.text : "", '&') ? qobject_cast<QLabel*>(widget) : nullptr;
    bool stop = control.flags & HOST_CONTROL_TABSTOP;
    widget->setFocusPolicy(stop ? Qt::StrongFocus : (control.kind == HOST_CONTROL_RADIO ? Qt::ClickFocus : widget->focusPolicy()));
    if (stop) {
      if (previousStop) QWidget::setTabOrder(previousStop, widget);
      previousStop = widget;
    }
    // Enter presses the push button with the focus; where none has it, the default one.
    if (auto* button = qobject_cast<QPushButton*>(widget)) button->setAutoDefault(true);
    Connect(dialog, widget, control.id);
  }
  dialog->installEventFilter(dialog);  // presses that a disabled slider passes on
  dialog->Send(MSG_INITDIALOG, 0, 0);
  CentreOnOwner(dialog);
  int result = dialog->exec();
  dialogs.erase(std::remove(dialogs.begin(), dialogs.end(), static_cast<QDialog*>(dialog)), dialogs.end());
  delete dialog;
  return result;
}

void HostEndDialog(HostDialog dialog, intptr_t result) { AsModal(dialog)->done(int(result)); }

void HostPostDialogCommand(HostDialog dialog, int id) {
  ModalDialog* modal = AsModal(dialog);
  QMetaObject::invokeMethod(modal, [modal, id]() { modal->Send(MSG_COMMAND, uintptr_t(id), 0); }, Qt::QueuedConnection);
}

void HostCheckDialogButton(HostDialog dialog, int id, bool checked) {
  if (auto* button = ControlAs<QAbstractButton>(dialog, id)) button->setChecked(checked);
}

bool HostIsDialogButtonChecked(HostDialog dialog, int id) {
  auto* button = ControlAs<QAbstractButton>(dialog, id);
  return button && button->isChecked();
}

void HostResetComboBox(HostDialog dialog, int id) {
  if (auto* combo = ControlAs<QComboBox>(dialog, id)) combo->clear();
}

void HostAddComboBoxItem(HostDialog dialog, int id, const char* text) {
  if (auto* combo = ControlAs<QComboBox>(dialog, id)) combo->addItem(QString::fromLocal8Bit(text));
}

void HostSetComboBoxSelection(HostDialog dialog, int id, int index) {
  if (auto* combo = ControlAs<QComboBox>(dialog, id)) combo->setCurrentIndex(index);
}

int HostGetComboBoxSelection(HostDialog dialog, int id) {
  auto* combo = ControlAs<QComboBox>(dialog, id);
  return combo ? combo->currentIndex() : -1;
}

void HostSetTrackbarRange(HostDialog dialog, int id, int minimum, int maximum, int pageSize, int tickStep) {
  auto* slider = ControlAs<QSlider>(dialog, id);
  if (!slider) return;
  AsModal(dialog)->settingByProgram = true;
  slider->setRange(minimum, maximum);
  slider->setPageStep(pageSize);
  slider->setTickInterval(tickStep);
  AsModal(dialog)->settingByProgram = false;
}

void HostSetTrackbarPosition(HostDialog dialog, int id, int position) {
  auto* slider = ControlAs<QSlider>(dialog, id);
  if (!slider) return;
  AsModal(dialog)->settingByProgram = true;
  slider->setValue(position);
  AsModal(dialog)->settingByProgram = false;
}

int HostGetTrackbarPosition(HostDialog dialog, int id) {
  auto* slider = ControlAs<QSlider>(dialog, id);
  return slider ? slider->value() : 0;
}

void HostEnableDialogControl(HostDialog dialog, int id, bool enabled) {
  if (QWidget* widget = ControlOf(dialog, id)) widget->setEnabled(enabled);
}

void HostSetDialogFocus(HostDialog dialog, int id) {
  if (QWidget* widget = ControlOf(dialog, id)) widget->setFocus(Qt::OtherFocusReason);
}
