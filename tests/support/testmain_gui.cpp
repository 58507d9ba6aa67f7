/*
 * Runs the widget tests in an isolated process; the fork and the platform choice come before
 * QApplication, which reads QT_QPA_PLATFORM when built.
 */
#include "support/testprocess.h"

#include <QApplication>
#include <gtest/gtest.h>

// Widget tests run real widgets without a display.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  testsupport::isolateTestProcess();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
