/*
 * Checks the two ways of giving a window a numbered message: post queues it for the event loop,
 * while send calls the handler at once and returns its answer. The fixture's handler records what
 * arrives and on which thread, and answers with the message's distance from WM_USER, so a test can
 * tell which message an answer belongs to.
 */
#include "platform/messagewindow.h"

#include "support/childprocess.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::MessageWindow;
using platform::WindowMessage;
using platform::WM_USER;
using testsupport::spinUntil;

struct Delivery {
  std::uint32_t message;
  std::int32_t wParam;
  std::int32_t lParam;
  // Empty when the message came without a text, which is not the same as an empty string.
  std::optional<std::string> text;
  QThread* thread;
};

class MessageWindowTest : public testing::Test {
 protected:
  MessageWindow window_{[this](const WindowMessage& m, const std::optional<std::string>& text) {
    deliveries_.push_back({m.message, m.wParam, m.lParam, text, QThread::currentThread()});
    return static_cast<std::int32_t>(m.message - WM_USER);
  }};
  std::vector<Delivery> deliveries_;
};

TEST_F(MessageWindowTest, PostRunsAfterTheCurrentHandlerInOrder) {
  window_.post(WM_USER + 301);
  // The byte A7 alone is not valid UTF-8, so the text has to be carried byte for byte.
  window_.post(WM_USER + 302, 0, 0, std::string("Server \xA7 down"));
  window_.post(WM_USER + 303, 0x0102, 2);
  EXPECT_TRUE(deliveries_.empty());
  QCoreApplication::processEvents();
  ASSERT_EQ(deliveries_.size(), 3u);
  // WM_USER is 1024, so 1024 + 301 gives 1325.
  EXPECT_EQ(deliveries_[0].message, 1325u);
  EXPECT_FALSE(deliveries_[0].text.has_value());
  EXPECT_EQ(deliveries_[1].message, 1326u);
  EXPECT_EQ(deliveries_[1].text, std::string("Server \xA7 down"));
  EXPECT_EQ(deliveries_[2].wParam, 0x0102);
  EXPECT_EQ(deliveries_[2].lParam, 2);
}

TEST_F(MessageWindowTest, SendRunsNowAndReturnsTheAnswer) {
  window_.post(WM_USER + 301);
  EXPECT_EQ(window_.send(WM_USER + 555, 0, 515, std::string("x")), 555);
  ASSERT_EQ(deliveries_.size(), 1u) << "the send overtakes the queued post";
  EXPECT_EQ(deliveries_[0].message, 1579u);
  EXPECT_EQ(deliveries_[0].lParam, 515);
  EXPECT_EQ(deliveries_[0].text, "x");
}

TEST_F(MessageWindowTest, PostFromAWorkerRunsOnTheWindowsThread) {
  std::thread worker([this] { window_.post(WM_USER + 303, 3, 1); });
  // The post is complete before this thread runs any events, and deliveries_ is touched on this
  // thread alone.
  worker.join();
  ASSERT_TRUE(spinUntil([&] { return !deliveries_.empty(); }));
  EXPECT_EQ(deliveries_[0].thread, QThread::currentThread());
}

TEST_F(MessageWindowTest, MessagesStillQueuedWhenTheWindowGoesAreDropped) {
  int delivered = 0;
  auto window = std::make_unique<MessageWindow>([&](const WindowMessage&, const std::optional<std::string>&) {
    ++delivered;
    return 0;
  });
  // A text this long lies on the heap, so dropping the message also has to release its memory.
  window->post(WM_USER + 302, 0, 0, std::string(1000, 'e'));
  window.reset();
  QCoreApplication::processEvents();
  EXPECT_EQ(delivered, 0);
}

}  // namespace
