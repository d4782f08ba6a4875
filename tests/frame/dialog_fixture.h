// What the tests of the frame's dialogs on the headless host share: a control of the dialog last
// shown, and a pass started with the frame window up, its first messages and boxes cleared.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "frame/frame.h"
#include "host/headless/headless.h"
#include "shell/shell.h"
#include "tests/support/test_support.h"

// The control `id` of the modal dialog last shown (a blank one, and a failure, when it had none).
inline const HeadlessDialogControl& Control(int id) {
  const HeadlessDialogControl* control = HeadlessGetDialogControl(id);
  EXPECT_NE(control, nullptr) << id;
  static const HeadlessDialogControl none{};
  return control ? *control : none;
}

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VINTRA_CONFIG_DIR", folder.Path().c_str(), 1);
    TestStartPass(folder, MACHINE_APPLE2E);
    ShellStartProcess();
    FrameRegisterClass();
    ASSERT_TRUE(FrameCreateWindow());
    FrameWndProc(HostMessage{MSG_PAINT, 0, 0, ""});
    HostMessage message;
    while (HostPeekMessage(&message)) {
    }
    HeadlessClearMessageBoxes();
  }
  TestFolder folder;
};
