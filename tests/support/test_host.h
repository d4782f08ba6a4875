// What the test main and the reset need of the host a test program links: the headless host's
// (tests/support/test_host_headless.cpp) or the desktop host's (test_host_qt.cpp).
#pragma once

// Before the first test: what the host needs to exist (the desktop host: Qt's application
// object, always on the offscreen platform).
void TestStartHost(int* argc, char** argv);
// The host's controls, records and windows back as at process start.
void TestResetHost();
// After the last test: what TestStartHost made is gone.
void TestStopHost();
