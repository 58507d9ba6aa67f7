#include "support/testprocess.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

// Tests that use sockets, timers or queued calls need an application object
// and its event loop; listing tests must not depend on one.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  testsupport::isolateTestProcess();
  QCoreApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
