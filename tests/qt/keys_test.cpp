// Qt's key events as the frame's key messages: virtual-key codes of a US layout, the extended,
// Alt and repeat flags, system keys, characters, and the key state they leave.
#include <gmock/gmock.h>

#include <QFocusEvent>
#include <QKeyEvent>
#include <ostream>

#include "host/host.h"
#include "host/keys.h"
#include "tests/qt/qt_fixture.h"

namespace {

// X keycodes: the Linux input codes + 8.
constexpr quint32 kNoKeycode = 0;
// Each value is the input code plus 8, so Return's code 28 becomes 36. They name a place on the
// keyboard, whatever the layout puts there.
constexpr quint32 kKeycodeReturn = 36;
constexpr quint32 kKeycodeLeftControl = 37;
constexpr quint32 kKeycodeA = 38;
constexpr quint32 kKeycodeLeftShift = 50;
constexpr quint32 kKeycodeC = 54;
constexpr quint32 kKeycodeCapsLock = 66;
constexpr quint32 kKeycodeF10 = 76;
constexpr quint32 kKeycodeNumLock = 77;
constexpr quint32 kKeycodeKeypad7 = 79;
constexpr quint32 kKeycodeKeypad5 = 84;
constexpr quint32 kKeycodeKeypadPoint = 91;
constexpr quint32 kKeycodeKeypadEnter = 104;
constexpr quint32 kKeycodeRightControl = 105;
constexpr quint32 kKeycodeRightAlt = 108;
constexpr quint32 kKeycodeUp = 111;
constexpr quint32 kKeycodeRight = 114;
constexpr quint32 kKeycodeInsert = 118;
constexpr quint32 kKeycodePause = 127;

// Lies outside the range of characters, so a case can say that no MSG_CHAR may follow its
// key-down.
constexpr int kNoCharacter = -1;

// The keycode goes in as the event's native scan code; the two zeros after it are the native
// virtual key and native modifiers, left unset. sendEvent delivers before it returns, so the event
// can live on the stack and a caller may look at the outcome at once.
void SendKey(QWidget* widget, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, quint32 keycode,
             const QString& text = QString(), bool autoRepeat = false) {
  QKeyEvent event(type, key, modifiers, keycode, 0, 0, text, autoRepeat);
  QApplication::sendEvent(widget, &event);
}

// Asks for characters together with both kinds of key message, so that a size check on the result
// also catches a key-up or character that should not have come.
std::vector<HostMessage> TakeKeyMessages() {
  return TakeMessages({MSG_KEYDOWN, MSG_KEYUP, MSG_SYSKEYDOWN, MSG_SYSKEYUP, MSG_CHAR});
}

bool IsExtended(const HostMessage& message) { return message.lParam & KF_EXTENDED; }

// One key press with the messages it must lead to. The fields down to text describe the Qt event,
// those from down onwards the expected result.
struct KeyCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  int qtKey;
  Qt::KeyboardModifiers modifiers;
  // Where this is given it outranks the layout: Key_Q at keycode 38 expects 'A' as its virtual
  // key, though the character stays 'q'. With kNoKeycode the virtual key has to come from qtKey.
  quint32 keycode;
  const char* text;
  uint32_t down;  // MSG_KEYDOWN or MSG_SYSKEYDOWN; the key-up is the one after it
  int keyCode;
  bool extended;
  int character;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in KeyCase's namespace.
// Without it a failure would print the struct's raw bytes.
void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

// The keypad rows come in pairs: keycode 79 is VK_NUMPAD7 when Qt reports Key_7 and VK_HOME when
// it reports Key_Home. Neither is extended, which is what tells keypad editing keys from those of
// the separate block. Some rows carry text that must not be typed, such as Delete's "\x7f" and the
// "x" of Alt+X. Control with Alt goes back to MSG_KEYDOWN, though Alt alone makes a system key.
const KeyCase kKeyCases[] = {
    {"LetterTypesItsCharacter", Qt::Key_A, Qt::NoModifier, kNoKeycode, "a", MSG_KEYDOWN, 'A', false, 'a'},
    {"PlaceCountsNotLayout", Qt::Key_Q, Qt::NoModifier, kKeycodeA, "q", MSG_KEYDOWN, 'A', false, 'q'},
    {"ShiftedPunctuation", Qt::Key_Colon, Qt::ShiftModifier, kNoKeycode, ":", MSG_KEYDOWN, VK_OEM_1, false, ':'},
    {"ControlLetterTypesAControlCharacter", Qt::Key_C, Qt::ControlModifier, kKeycodeC, "\x03", MSG_KEYDOWN, 'C',
     false, 3},
    {"ReturnTypesCarriageReturn", Qt::Key_Return, Qt::NoModifier, kKeycodeReturn, "\r", MSG_KEYDOWN, VK_RETURN, false,
     '\r'},
    {"CursorBlockIsExtended", Qt::Key_Left, Qt::NoModifier, kNoKeycode, "", MSG_KEYDOWN, VK_LEFT, true, kNoCharacter},
    {"CursorBlockByPlace", Qt::Key_Up, Qt::NoModifier, kKeycodeUp, "", MSG_KEYDOWN, VK_UP, true, kNoCharacter},
    {"EditingBlockByPlace", Qt::Key_Insert, Qt::NoModifier, kKeycodeInsert, "", MSG_KEYDOWN, VK_INSERT, true,
     kNoCharacter},
    {"DeleteIsExtendedAndTypesNothing", Qt::Key_Delete, Qt::NoModifier, kNoKeycode, "\x7f", MSG_KEYDOWN, VK_DELETE,
     true, kNoCharacter},
    {"KeypadNumberWithNumLock", Qt::Key_7, Qt::KeypadModifier, kNoKeycode, "7", MSG_KEYDOWN, VK_NUMPAD7, false, '7'},
    {"KeypadEditingWithoutNumLock", Qt::Key_Home, Qt::KeypadModifier, kNoKeycode, "", MSG_KEYDOWN, VK_HOME, false,
     kNoCharacter},
    {"KeypadByPlaceWithNumLock", Qt::Key_7, Qt::KeypadModifier, kKeycodeKeypad7, "7", MSG_KEYDOWN, VK_NUMPAD7, false,
     '7'},
    {"KeypadByPlaceWithoutNumLock", Qt::Key_Home, Qt::KeypadModifier, kKeycodeKeypad7, "", MSG_KEYDOWN, VK_HOME, false,
     kNoCharacter},
    {"KeypadFiveWithoutNumLock", Qt::Key_Clear, Qt::KeypadModifier, kKeycodeKeypad5, "", MSG_KEYDOWN, VK_CLEAR, false,
     kNoCharacter},
    {"KeypadPointWithNumLock", Qt::Key_Period, Qt::KeypadModifier, kKeycodeKeypadPoint, ".", MSG_KEYDOWN, VK_DECIMAL,
     false, '.'},
    {"KeypadPointWithoutNumLock", Qt::Key_Delete, Qt::KeypadModifier, kKeycodeKeypadPoint, "\x7f", MSG_KEYDOWN,
     VK_DELETE, false, kNoCharacter},
    {"KeypadEnterIsExtended", Qt::Key_Enter, Qt::KeypadModifier, kKeycodeKeypadEnter, "\r", MSG_KEYDOWN, VK_RETURN,
     true, '\r'},
    {"LeftControl", Qt::Key_Control, Qt::ControlModifier, kKeycodeLeftControl, "", MSG_KEYDOWN, VK_CONTROL, false,
     kNoCharacter},
    {"RightControlIsExtended", Qt::Key_Control, Qt::ControlModifier, kKeycodeRightControl, "", MSG_KEYDOWN,
     VK_CONTROL, true, kNoCharacter},
    {"RightAltIsAnExtendedSystemKey", Qt::Key_Alt, Qt::AltModifier, kKeycodeRightAlt, "", MSG_SYSKEYDOWN, VK_MENU,
     true, kNoCharacter},
    {"AltCombinationIsASystemKey", Qt::Key_X, Qt::AltModifier, kNoKeycode, "x", MSG_SYSKEYDOWN, 'X', false,
     kNoCharacter},
    {"ControlAltIsAnOrdinaryKey", Qt::Key_X, Qt::ControlModifier | Qt::AltModifier, kNoKeycode, "", MSG_KEYDOWN, 'X',
     false, kNoCharacter},
    {"F10IsASystemKey", Qt::Key_F10, Qt::NoModifier, kKeycodeF10, "", MSG_SYSKEYDOWN, VK_F10, false, kNoCharacter},
    {"Pause", Qt::Key_Pause, Qt::NoModifier, kKeycodePause, "", MSG_KEYDOWN, VK_PAUSE, false, kNoCharacter},
    {"ControlPauseIsCancel", Qt::Key_Pause, Qt::ControlModifier, kKeycodePause, "", MSG_KEYDOWN, VK_CANCEL, true,
     kNoCharacter},
};

class KeyMapping : public QtFrame, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyMapping, MakesItsKeyDownCharacterAndKeyUp) {
  const KeyCase& c = GetParam();
  // Checked against KF_ALTDOWN apart from the message's id: Control+Alt+X is an ordinary
  // MSG_KEYDOWN and still has the flag set.
  bool alt = c.modifiers & Qt::AltModifier;
  SendKey(frame, QEvent::KeyPress, c.qtKey, c.modifiers, c.keycode, QString::fromLatin1(c.text));
  std::vector<HostMessage> down = TakeKeyMessages();
  // An assertion, not an expectation, because the lines below index into the vector.
  ASSERT_EQ(down.size(), c.character == kNoCharacter ? 1u : 2u);
  EXPECT_EQ(down[0].id, c.down);
  EXPECT_EQ(down[0].wParam, uintptr_t(c.keyCode));
  EXPECT_EQ(IsExtended(down[0]), c.extended);
  EXPECT_EQ(bool(down[0].lParam & KF_ALTDOWN), alt);
  EXPECT_EQ(down[0].lParam & (KF_REPEAT | KF_UP), 0);
  EXPECT_EQ(down[0].lParam & KF_REPEAT_COUNT, 1);
  if (c.character != kNoCharacter) {
    EXPECT_EQ(down[1].id, MSG_CHAR);
    EXPECT_EQ(down[1].wParam, uintptr_t(c.character));
  }
  // Has to be read before the release is sent, which clears the state again.
  EXPECT_TRUE(HostIsKeyDown(c.keyCode));

  SendKey(frame, QEvent::KeyRelease, c.qtKey, c.modifiers, c.keycode, QString::fromLatin1(c.text));
  std::vector<HostMessage> up = TakeKeyMessages();
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(up[0].id, c.down + 1);
  EXPECT_EQ(up[0].wParam, uintptr_t(c.keyCode));
  EXPECT_EQ(IsExtended(up[0]), c.extended);
  EXPECT_TRUE(up[0].lParam & KF_UP);
  EXPECT_FALSE(HostIsKeyDown(c.keyCode));
}

// The names end in the case's own, as in Cases/KeyMapping.MakesItsKeyDownCharacterAndKeyUp/Pause,
// so a single row can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Cases, KeyMapping, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

using Keys = QtFrame;

// A held key repeats as key-downs with the repeat flag, with no key-up between them.
TEST_F(Keys, AnAutoRepeatIsAKeyDownWithTheRepeatFlag) {
  SendKey(frame, QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, kKeycodeA, "a");
  // A release marked as auto-repeat must leave no message, as the key is still held.
  SendKey(frame, QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, kKeycodeA, "a", true);
  SendKey(frame, QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, kKeycodeA, "a", true);
  SendKey(frame, QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, kKeycodeA, "a");  // a repeat without the mark
  std::vector<HostMessage> messages = TakeKeyMessages();
  // Three presses give a key-down and a character each, 3 * 2 = 6; a key-up from the repeat's
  // release would make it 7.
  ASSERT_EQ(messages.size(), 6u);
  for (size_t i = 0; i < messages.size(); i += 2) {
    EXPECT_EQ(messages[i].id, MSG_KEYDOWN);
    EXPECT_EQ(messages[i].wParam, uintptr_t('A'));
    // Index 0 is the first press and has no flag; 2 and 4 are the repeats, the last known only by
    // the key being down already.
    EXPECT_EQ(bool(messages[i].lParam & KF_REPEAT), i > 0) << i;
    EXPECT_EQ(messages[i + 1].id, MSG_CHAR);
  }
  EXPECT_TRUE(HostIsKeyDown('A'));
  SendKey(frame, QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, kKeycodeA, "a");
  messages = TakeKeyMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].id, MSG_KEYUP);
  EXPECT_FALSE(messages[0].lParam & KF_FOCUS_LOST) << "let go by the person";
  EXPECT_FALSE(HostIsKeyDown('A'));
}

// The key-up names the key its key-down did, whatever Num Lock did in between.
TEST_F(Keys, AKeyUpRepeatsItsKeyDownsVirtualKey) {
  SendKey(frame, QEvent::KeyPress, Qt::Key_7, Qt::KeypadModifier, kKeycodeKeypad7, "7");
  // Taken alone this release would map to VK_HOME, as in KeypadByPlaceWithoutNumLock. The keycode,
  // 79 in both events, ties it to its press.
  SendKey(frame, QEvent::KeyRelease, Qt::Key_Home, Qt::KeypadModifier, kKeycodeKeypad7);
  // Leaves MSG_CHAR out, since the press also types '7' and would add a third message.
  std::vector<HostMessage> messages = TakeMessages({MSG_KEYDOWN, MSG_KEYUP});
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].wParam, uintptr_t(VK_NUMPAD7));
  EXPECT_EQ(messages[1].id, MSG_KEYUP);
  EXPECT_EQ(messages[1].wParam, uintptr_t(VK_NUMPAD7));
}

TEST_F(Keys, LosingTheFocusReleasesEveryHeldKey) {
  SendKey(frame, QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, kKeycodeLeftShift);
  SendKey(frame, QEvent::KeyPress, Qt::Key_Right, Qt::ShiftModifier, kKeycodeRight);
  // Drops the key-downs, so that what is counted below comes from the focus loss alone.
  TakeKeyMessages();
  QFocusEvent lost(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
  QApplication::sendEvent(frame, &lost);
  std::vector<HostMessage> messages = TakeKeyMessages();
  ASSERT_EQ(messages.size(), 2u);
  std::vector<uintptr_t> released;
  for (const HostMessage& message : messages) {
    EXPECT_EQ(message.id, MSG_KEYUP);
    EXPECT_TRUE(message.lParam & KF_UP);
    EXPECT_TRUE(message.lParam & KF_FOCUS_LOST) << "not let go by the person";
    // The made-up key-ups keep each key's own extended flag: set for the cursor key, clear for
    // Shift.
    EXPECT_EQ(IsExtended(message), message.wParam == uintptr_t(VK_RIGHT));
    released.push_back(message.wParam);
  }
  // The order in which held keys are released is left open.
  EXPECT_THAT(released, ::testing::UnorderedElementsAre(uintptr_t(VK_SHIFT), uintptr_t(VK_RIGHT)));
  EXPECT_FALSE(HostIsKeyDown(VK_SHIFT));
  EXPECT_FALSE(HostIsKeyDown(VK_RIGHT));
}

// Without the X server's word on them, the lock keys' toggles follow their presses.
TEST_F(Keys, LockKeysToggleAtEachPress) {
  struct Lock {
    int qtKey;
    quint32 keycode;
    int keyCode;
  };
  for (Lock lock : {Lock{Qt::Key_CapsLock, kKeycodeCapsLock, VK_CAPITAL}, Lock{Qt::Key_NumLock, kKeycodeNumLock, VK_NUMLOCK}}) {
    EXPECT_FALSE(HostIsKeyToggled(lock.keyCode));
    // Two full presses, on and then off, so each lock ends as it began.
    for (bool expected : {true, false}) {
      SendKey(frame, QEvent::KeyPress, lock.qtKey, Qt::NoModifier, lock.keycode);
      // A flip here would undo that of the press before it, and the toggle would miss the expected
      // value.
      SendKey(frame, QEvent::KeyPress, lock.qtKey, Qt::NoModifier, lock.keycode, "", true);  // no second flip
      SendKey(frame, QEvent::KeyRelease, lock.qtKey, Qt::NoModifier, lock.keycode);
      // Read after the release: unlike the down state, the toggle outlasts it.
      EXPECT_EQ(HostIsKeyToggled(lock.keyCode), expected) << lock.keyCode;
    }
  }
}

// A key without a virtual key still types its character, when Latin-1 has it.
TEST_F(Keys, KeysWithoutAVirtualKeyTypeLatin1Only) {
  SendKey(frame, QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, kNoKeycode, QString(QChar(0xE9)));
  // 0x20AC is above 0xFF, the last Latin-1 code, so this press must leave nothing at all.
  SendKey(frame, QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, kNoKeycode, QString(QChar(0x20AC)));
  std::vector<HostMessage> messages = TakeKeyMessages();
  // The filter lets key-downs through too, so a size of one also shows that neither key made one.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].id, MSG_CHAR);
  EXPECT_EQ(messages[0].wParam, 0xE9u);
}

}  // namespace
