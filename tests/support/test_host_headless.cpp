/*
 * Nothing has to exist around a headless run, so only the reset does work.
 */
#include "host/headless/headless.h"
#include "tests/support/test_host.h"

void TestStartHost(int*, char**) {}

void TestResetHost() { HeadlessReset(); }

void TestStopHost() {}
