// What the desktop host's tests share: a frame window on the offscreen platform, the messages
// its events queue, and answers to modal windows from within their own event loops.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

#include "host/qt/qt_host.h"
#include "host/window.h"

// Lets Qt work until `done` holds or a second has passed; true when it holds.
inline bool WaitUntil(const std::function<bool()>& done) {
  QElapsedTimer waited;
  waited.start();
  while (!done()) {
    if (waited.elapsed() > 1000) return false;
    QTest::qWait(5);
  }
  return true;
}

// Types `path` into a file dialog's name field and presses its Open or Save button, as a person
// does. Typed, the name counts at once; a selection would wait for the dialog to read its folder.
inline void ChooseInFileDialog(QFileDialog* dialog, const QString& path) {
  if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit"))
    edit->setText(path);
  else
    dialog->selectFile(path);
  static_cast<QDialog*>(dialog)->accept();
}

// Runs `answer` on the first modal window once it is up (from within its own event loop).
inline void AnswerModal(std::function<void(QWidget*)> answer) {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll, answer] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    poll->stop();
    poll->deleteLater();
    answer(modal);
  });
  poll->start(5);
}

// Every message the host has now, oldest first.
inline std::vector<HostMessage> TakeMessages() {
  std::vector<HostMessage> messages;
  HostMessage message;
  while (HostPeekMessage(&message)) messages.push_back(message);
  return messages;
}

// The messages with one of `ids`, oldest first.
inline std::vector<HostMessage> TakeMessages(std::initializer_list<uint32_t> ids) {
  std::vector<HostMessage> kept;
  for (const HostMessage& message : TakeMessages())
    for (uint32_t id : ids)
      if (message.id == id) kept.push_back(message);
  return kept;
}

class QtFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(HostCreateFrameWindow("Vintra", 40, 30, 620, 399));
    frame = QtHostGetFrameWidget();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    TakeMessages();  // the first paint and the activation
  }

  QWidget* frame = nullptr;
};
