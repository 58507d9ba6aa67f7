/*
 * Messages made of three numbers travel between windows that are found by class name through
 * socket files in the runtime folder. A send waits for the handler's answer up to a time limit,
 * while a post returns without it. The fixture points XDG_RUNTIME_DIR at a temporary folder, so no
 * window outside the test is reached. Listeners live on the test's thread, on a ListenerThread or
 * in a child program, depending on whether the test's thread is free to run the handler.
 */
#include "platform/windowmessage.h"
#include "platform/runtimeobject.h"

#include "support/childprocess.h"
#include "support/tempfolder.h"

#include <QThread>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using platform::postWindowMessage;
using platform::sendWindowMessage;
using platform::SendResult;
using platform::WindowMessage;
using platform::WindowMessageListener;
using testsupport::ChildProcess;
using testsupport::ScopedEnv;
using testsupport::spinUntil;
using testsupport::TempFolder;
using Status = SendResult::Status;
using Clock = std::chrono::steady_clock;

bool operator==(const WindowMessage& a, const WindowMessage& b) {
  return a.message == b.message && a.wParam == b.wParam && a.lParam == b.lParam;
}

// A listener living on a thread of its own, as another program's window would,
// so that a blocking send from the test's thread can be answered.
class ListenerThread {
 public:
  ListenerThread(const std::string& windowClass, WindowMessageListener::Handler handler) {
    // The anchor gives invokeMethod a target on the new thread, so the listener is created there
    // and its events are handled by that thread's loop.
    anchor_.moveToThread(&thread_);
    thread_.start();
    std::promise<bool> ready;
    QMetaObject::invokeMethod(
        &anchor_,
        [&] {
          listener_ = std::make_unique<WindowMessageListener>(windowClass, std::move(handler));
          ready.set_value(listener_->isListening());
        },
        Qt::QueuedConnection);
    // Waiting here keeps handler and the other locals alive while the queued lambda uses them by
    // reference. It also means that the listener's outcome is known once the constructor returns.
    listening_ = ready.get_future().get();
  }
  ~ListenerThread() {
    // The listener is destroyed on the thread it lives on. This must come before quit: with the
    // event loop ended, the blocking call would have nobody to run it.
    QMetaObject::invokeMethod(&anchor_, [&] { listener_.reset(); }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
  }
  bool listening() const { return listening_; }

 private:
  QThread thread_;
  QObject anchor_;
  std::unique_ptr<WindowMessageListener> listener_;
  bool listening_ = false;
};

class WindowMessageTest : public testing::Test {
 protected:
  // The folder is declared first because env_ takes its path; on the way out the variable is
  // restored before the folder goes.
  TempFolder temp_;
  ScopedEnv env_{"XDG_RUNTIME_DIR", temp_.path()};
};

TEST_F(WindowMessageTest, SendCarriesTheNumbersAndReturnsTheAnswer) {
  std::mutex mutex;
  std::vector<WindowMessage> received;
  ListenerThread window("TFormSpk", [&](const WindowMessage& m) {
    std::lock_guard<std::mutex> guard(mutex);
    received.push_back(m);
    return m.wParam - m.lParam;
  });
  ASSERT_TRUE(window.listening());

  // The second message goes to the edges of the number types. Its answer is -7 - (-2147483641) =
  // 2147483634, which still fits a signed 32-bit number.
  const WindowMessage sent[] = {
      {1579, 0, 515},
      {std::numeric_limits<std::uint32_t>::max(), -7, std::numeric_limits<std::int32_t>::min() + 7},
  };
  for (const WindowMessage& m : sent) {
    const SendResult result = sendWindowMessage("TFormSpk", m, 1000ms);
    ASSERT_EQ(result.status, Status::Answered);
    EXPECT_EQ(result.answer, m.wParam - m.lParam);
  }
  // The handler fills the vector on the listener's thread, so reading it here takes the same lock.
  std::lock_guard<std::mutex> guard(mutex);
  ASSERT_EQ(received.size(), 2u);
  EXPECT_TRUE(received[0] == sent[0]);
  EXPECT_TRUE(received[1] == sent[1]);
}

TEST_F(WindowMessageTest, SocketIsPrivateToTheUser) {
  ListenerThread window("TKOVEINFO", [](const WindowMessage&) { return 0; });
  ASSERT_TRUE(window.listening());
  struct stat st {};
  // The path is built from the class name and ".window", which is how another program arrives at
  // the same socket.
  ASSERT_EQ(::stat(platform::runtimeObjectPath("TKOVEINFO", ".window").c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(WindowMessageTest, WithoutAListenerThereIsNoSuchWindow) {
  EXPECT_EQ(sendWindowMessage("TFormSpk", {1579, 0, 0}, 1000ms).status, Status::NoSuchWindow);
  EXPECT_FALSE(postWindowMessage("TFormSpk", {1579, 0, 0}));
  {
    ListenerThread window("TFormSpk", [](const WindowMessage&) { return 1; });
    ASSERT_TRUE(window.listening());
    EXPECT_EQ(sendWindowMessage("TKOVEINFO", {1579, 0, 0}, 1000ms).status, Status::NoSuchWindow)
        << "another class";
  }
  const auto start = Clock::now();
  EXPECT_EQ(sendWindowMessage("TFormSpk", {1579, 0, 0}, 1000ms).status, Status::NoSuchWindow)
      << "the window has gone";
  // The limit of the send was 1000 ms, so ending within 500 ms shows that a missing window is
  // reported at once and not by running out of time.
  EXPECT_LT(Clock::now() - start, 500ms) << "nothing to wait for";
}

TEST_F(WindowMessageTest, SendToAHungListenerTimesOut) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // The wait is bounded by 10 s so that a failed test cannot hang for good. The shared future
  // stays ready once released, so the handler answers later messages without delay.
  ListenerThread window("TFormSpk", [released](const WindowMessage&) {
    released.wait_for(10s);
    return 5;
  });
  ASSERT_TRUE(window.listening());
  const auto start = Clock::now();
  EXPECT_EQ(sendWindowMessage("TFormSpk", {1579, 0, 0}, 300ms).status, Status::TimedOut);
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, 300ms);
  // The upper bound lies far below the handler's 10 s, so the send came back by its own limit and
  // not because the handler finished.
  EXPECT_LT(waited, 2s);
  release.set_value();
  // The late answer to the abandoned send goes nowhere; the window still works.
  const SendResult again = sendWindowMessage("TFormSpk", {1, 0, 0}, 2000ms);
  EXPECT_EQ(again.status, Status::Answered);
  EXPECT_EQ(again.answer, 5);
}

TEST_F(WindowMessageTest, PostDoesNotWaitForTheHandler) {
  // The listener lives on this thread, whose event loop is not running during
  // the post: a post that waited could not return.
  std::vector<WindowMessage> received;
  WindowMessageListener window("TKOVEINFO", [&](const WindowMessage& m) {
    received.push_back(m);
    return 0;
  });
  ASSERT_TRUE(window.isListening());
  EXPECT_TRUE(postWindowMessage("TKOVEINFO", {1579, 0, 515}));
  EXPECT_TRUE(postWindowMessage("TKOVEINFO", {1579, 0, 514}));
  EXPECT_TRUE(received.empty());
  ASSERT_TRUE(spinUntil([&] { return received.size() == 2; }));
  // Only the sum is compared, since the two posts may arrive in either order.
  EXPECT_EQ(received[0].lParam + received[1].lParam, 515 + 514);
}

TEST_F(WindowMessageTest, AnotherProgramSendsToOurWindow) {
  std::vector<WindowMessage> received;
  WindowMessageListener window("TKOVEINFO", [&](const WindowMessage& m) {
    received.push_back(m);
    return 42;
  });
  ASSERT_TRUE(window.isListening());
  ChildProcess sender(PLATFORM_PEER_PATH, {"send", "TKOVEINFO", "1579", "3", "515", "2000"});
  // The handler runs on this thread, so the child gets its answer only because waiting for its
  // line lets events be handled here.
  EXPECT_EQ(sender.readLine(), "answered 42");
  ASSERT_EQ(received.size(), 1u);
  EXPECT_TRUE((received[0] == WindowMessage{1579, 3, 515}));
}

TEST_F(WindowMessageTest, WeSendAndPostToAnotherProgramsWindow) {
  ChildProcess peer(PLATFORM_PEER_PATH, {"listen", "TFormSpk"});
  ASSERT_EQ(peer.readLine(), "listening");

  const SendResult result = sendWindowMessage("TFormSpk", {77, 40, 2}, 2000ms);
  ASSERT_EQ(result.status, Status::Answered);
  // The peer answers with the sum of the two parameters, 40 + 2.
  EXPECT_EQ(result.answer, 42);
  EXPECT_EQ(peer.readLine(), "77 40 2");

  EXPECT_TRUE(postWindowMessage("TFormSpk", {78, -1, -2}));
  EXPECT_EQ(peer.readLine(), "78 -1 -2");

  // Message 1579 makes the peer answer and then exit with code 0, unlike 77 and 78, which leave it
  // listening.
  EXPECT_EQ(sendWindowMessage("TFormSpk", {1579, 0, 0}, 2000ms).status, Status::Answered);
  EXPECT_EQ(peer.waitForExit(), 0);
  EXPECT_EQ(sendWindowMessage("TFormSpk", {1579, 0, 0}, 1000ms).status, Status::NoSuchWindow);
}

TEST_F(WindowMessageTest, OneLiveWindowPerClassButACrashedOneIsReplaced) {
  ChildProcess peer(PLATFORM_PEER_PATH, {"listen", "TFormSpk"});
  ASSERT_EQ(peer.readLine(), "listening");
  {
    // This handler would answer 0, so the answer 1 + 1 = 2 to the send after this block can come
    // only from the peer.
    WindowMessageListener second("TFormSpk", [](const WindowMessage&) { return 0; });
    EXPECT_FALSE(second.isListening());
  }
  // The refused listener did not take the live one's socket away.
  EXPECT_EQ(sendWindowMessage("TFormSpk", {1, 1, 1}, 2000ms).answer, 2);

  peer.kill();  // leaves its socket file behind
  // A socket file with no process behind it counts as no window, the same as a missing file.
  EXPECT_EQ(sendWindowMessage("TFormSpk", {1, 1, 1}, 1000ms).status, Status::NoSuchWindow);
  // It needs a thread of its own because the send below blocks this one. The answer 9, not 2,
  // tells the replacement from the killed peer.
  ListenerThread replacement("TFormSpk", [](const WindowMessage&) { return 9; });
  ASSERT_TRUE(replacement.listening());
  EXPECT_EQ(sendWindowMessage("TFormSpk", {1, 1, 1}, 2000ms).answer, 9);
}

}  // namespace
