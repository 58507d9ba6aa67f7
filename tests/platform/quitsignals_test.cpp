#include "platform/quitsignals.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

namespace {

// The handler runs between any two instructions of the program: whatever the
// interrupted code was about to read from errno must still be there, even
// when the handler's own write fails because the pipe is full.
TEST(QuitOnSignals, LeavesTheInterruptedCodesErrnoAsItWasAndQuitsOnTheEventLoop) {
  int quits = 0;
  platform::QuitOnSignals([&quits] { ++quits; });
  // More than a pipe holds, so that the last writes find it full.
  for (int i = 0; i < 70000; ++i) ASSERT_EQ(::raise(SIGHUP), 0);
  EXPECT_EQ(quits, 0);
  errno = EDOM;
  ASSERT_EQ(::raise(SIGTERM), 0);
  EXPECT_EQ(errno, EDOM);
  QCoreApplication::processEvents();
  EXPECT_EQ(quits, 1);
}

}  // namespace
