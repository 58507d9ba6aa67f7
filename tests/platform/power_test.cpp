#include "platform/power.h"

#include "support/childprocess.h"
#include "support/logindstandin.h"
#include "support/privatebus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::PowerWatch;
using testsupport::LogindStandIn;
using testsupport::spinUntil;

// Another program on the bus, sending what logind would.
void fakeSignalFrom(const std::string& address, bool sleeping) {
  {
    // A connection of its own gives this sender a different unique bus name from logind's. Path,
    // interface and member are the same as the real ones, so only the sender tells the two signals
    // apart.
    QDBusConnection rogue = QDBusConnection::connectToBus(QString::fromStdString(address), "rogue");
    QDBusMessage signal =
        QDBusMessage::createSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep");
    signal << sleeping;
    rogue.send(signal);
    rogue.interface()->isServiceRegistered("org.freedesktop.DBus");  // a round trip: the signal is out
  }
  // The connection object has to be out of scope first, because a remaining copy would keep the
  // connection open after its name is removed.
  QDBusConnection::disconnectFromBus("rogue");
}

// What a watch said, in order.
struct Reports {
  // The lambdas capture this without a context object, so the connections follow the watch's
  // lifetime and a Reports object must not be copied or moved to another address.
  explicit Reports(PowerWatch& watch) {
    QObject::connect(&watch, &PowerWatch::suspending, [this] {
      said.push_back("suspending");
      // Without a context object the lambda runs in the thread that emits, so this records where
      // the watch raised the signal.
      thread = QThread::currentThread();
    });
    QObject::connect(&watch, &PowerWatch::resumed, [this] { said.push_back("resumed"); });
    QObject::connect(&watch, &PowerWatch::unavailable,
                     [this](const QString& reason) { said.push_back("unavailable: " + reason.toStdString()); });
    QObject::connect(&watch, &PowerWatch::inhibitorRefused,
                     [this](const QString& reason) { said.push_back("refused: " + reason.toStdString()); });
  }
  std::size_t count(const std::string& start) const {
    std::size_t n = 0;
    // rfind with position 0 can only match at the start, and the result adds 0 or 1. "refused"
    // thus counts "refused: ..." whatever the reason.
    for (const std::string& s : said) n += s.rfind(start, 0) == 0;
    return n;
  }
  std::vector<std::string> said;
  QThread* thread = nullptr;
};

class PowerWatchTest : public testing::Test {
 protected:
  // The variable points the system bus of this process at a private one, before
  // the first connection is made.
  static void SetUpTestSuite() {
    bus_ = new testsupport::PrivateBus;
    // Qt opens its shared system bus connection once per process, so the address must be set
    // before that, and one bus has to serve the whole suite.
    if (!bus_->address().empty()) qputenv("DBUS_SYSTEM_BUS_ADDRESS", QByteArray::fromStdString(bus_->address()));
  }
  static void TearDownTestSuite() {
    delete bus_;
    bus_ = nullptr;
  }
  void SetUp() override {
    // A skip or a fatal failure here keeps the test body from running, so the bodies may rely on a
    // bus address.
    if (testsupport::PrivateBus::program().empty()) GTEST_SKIP() << "no dbus-daemon (Debian package dbus-daemon)";
    ASSERT_FALSE(bus_->address().empty()) << "dbus-daemon did not start";
  }

  static testsupport::PrivateBus* bus_;
};

testsupport::PrivateBus* PowerWatchTest::bus_ = nullptr;

TEST_F(PowerWatchTest, HoldsADelaySleepInhibitorWhileAwake) {
  LogindStandIn logind(bus_->address());
  ASSERT_TRUE(logind.owns());
  PowerWatch watch("AgentKOVE");
  Reports reports(watch);
  watch.start();
  ASSERT_TRUE(spinUntil([&] { return watch.holdsInhibitor(); }));
  EXPECT_EQ(watch.state(), PowerWatch::State::Watching);
  ASSERT_EQ(logind.asked.size(), 1u);
  // The indexes follow logind's Inhibit call: what, who, why and mode. The why text at index 2 is
  // left unchecked.
  EXPECT_EQ(logind.asked[0][0], "sleep");
  EXPECT_EQ(logind.asked[0][1], "AgentKOVE");
  EXPECT_EQ(logind.asked[0][3], "delay");
  EXPECT_EQ(logind.held(), 1);
  EXPECT_TRUE(reports.said.empty());
}

TEST_F(PowerWatchTest, TheSleepWaitsUntilTheProgramIsReadyAndTheWakeTakesANewInhibitor) {
  LogindStandIn logind(bus_->address());
  PowerWatch watch("AgentKOVE");
  Reports reports(watch);
  watch.start();
  ASSERT_TRUE(spinUntil([&] { return watch.holdsInhibitor(); }));

  logind.prepareForSleep(true);
  ASSERT_TRUE(spinUntil([&] { return !reports.said.empty(); }));
  EXPECT_EQ(reports.thread, QCoreApplication::instance()->thread());
  // A delay inhibitor holds the sleep back only while it is kept, so it must outlast the
  // suspending signal until readyForSleep() is called.
  EXPECT_EQ(logind.held(), 1) << "the sleep waits while the program signs out";

  watch.readyForSleep();
  EXPECT_TRUE(spinUntil([&] { return logind.held() == 0; }));

  logind.prepareForSleep(false);
  // Waits for both the second report and the inhibitor, so the test does not depend on which comes
  // first.
  ASSERT_TRUE(spinUntil([&] { return reports.said.size() == 2 && watch.holdsInhibitor(); }));
  EXPECT_EQ(reports.said, (std::vector<std::string>{"suspending", "resumed"}));
  // One request at the start and one after the wake; a single one held shows that the old
  // inhibitor was not kept beside the new.
  EXPECT_EQ(logind.asked.size(), 2u);
  EXPECT_EQ(logind.held(), 1);
}

TEST_F(PowerWatchTest, ReadyWhileAwakeKeepsTheInhibitor) {
  LogindStandIn logind(bus_->address());
  PowerWatch watch("AgentKOVE");
  watch.start();
  ASSERT_TRUE(spinUntil([&] { return watch.holdsInhibitor(); }));
  // No sleep has been announced, so this call must not give up the inhibitor, or the next sleep
  // would not wait.
  watch.readyForSleep();
  EXPECT_TRUE(watch.holdsInhibitor());
  EXPECT_EQ(logind.held(), 1);
}

TEST_F(PowerWatchTest, AnotherProgramCannotFakeTheSleep) {
  LogindStandIn logind(bus_->address());
  PowerWatch watch("AgentKOVE");
  Reports reports(watch);
  watch.start();
  ASSERT_TRUE(spinUntil([&] { return watch.holdsInhibitor(); }));

  fakeSignalFrom(bus_->address(), true);
  // Here the full 300 ms must pass without a report. The real signal sent afterwards shows that
  // the watch was still listening, so the silence was due to the sender.
  EXPECT_FALSE(spinUntil([&] { return !reports.said.empty(); }, std::chrono::milliseconds(300)));
  EXPECT_EQ(logind.held(), 1);
  logind.prepareForSleep(true);
  EXPECT_TRUE(spinUntil([&] { return reports.count("suspending") == 1; }));
}

TEST_F(PowerWatchTest, ARefusedInhibitorIsSaidAndTheSleepStillReported) {
  LogindStandIn logind(bus_->address());
  // Set before start(), which leads to the request that is to be refused.
  logind.refuse = true;
  PowerWatch watch("AgentKOVE");
  Reports reports(watch);
  watch.start();
  ASSERT_TRUE(spinUntil([&] { return reports.count("refused") == 1; }));
  EXPECT_NE(reports.said[0].find("AccessDenied"), std::string::npos) << reports.said[0];
  EXPECT_FALSE(watch.holdsInhibitor());
  // Losing the inhibitor costs only the delay; the watch goes on listening for the sleep signal.
  EXPECT_EQ(watch.state(), PowerWatch::State::Watching);
  logind.prepareForSleep(true);
  EXPECT_TRUE(spinUntil([&] { return reports.count("suspending") == 1; }));
}

TEST_F(PowerWatchTest, WithoutLogindItSaysSoOnceAndReportsNothing) {
  PowerWatch watch("AgentKOVE");
  Reports reports(watch);
  watch.start();
  ASSERT_TRUE(spinUntil([&] { return !reports.said.empty(); }));
  EXPECT_EQ(watch.state(), PowerWatch::State::NoLogind);
  EXPECT_EQ(reports.said[0].rfind("unavailable: logind is not on the system bus", 0), 0u) << reports.said[0];

  // A logind that appears later, and even a second start(), must not add a report to the first
  // one.
  LogindStandIn late(bus_->address());
  late.prepareForSleep(true);
  watch.start();
  EXPECT_FALSE(spinUntil([&] { return reports.said.size() > 1; }, std::chrono::milliseconds(300)));
}

TEST_F(PowerWatchTest, WithoutABusItSaysSoAtOnce) {
  PowerWatch watch("AgentKOVE",
                   QDBusConnection::connectToBus("unix:path=/nonexistent/quorvane-no-bus", "no-bus"));
  Reports reports(watch);
  watch.start();
  // No waiting here: the report comes from within start(), so Reports must be connected before
  // that call.
  ASSERT_EQ(reports.said.size(), 1u) << "said before start() returns";
  EXPECT_EQ(watch.state(), PowerWatch::State::NoBus);
  EXPECT_EQ(reports.said[0].rfind("unavailable: no system bus", 0), 0u) << reports.said[0];
  QDBusConnection::disconnectFromBus("no-bus");
}

}  // namespace
