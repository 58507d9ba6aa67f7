/*
 * Checks how a sign-in finds the machine's own address before its request is sent. A made-up
 * address table replaces the system's, and the owner's log shows each look-up and whether a
 * request went out. The look-up is made twice with a pause between, and the sign-in waits for it
 * without blocking the main thread. If no address is found, the sign-in ends in one delivery
 * failure; if the session is stopped meanwhile, nothing follows at all.
 */
#include "serverlink/session/tcportalslave.h"
#include "support/sessionowner.h"

#include <gtest/gtest.h>

#include <QTimer>

#include "platform/sysinfo.h"

namespace {

using namespace std::chrono_literals;
using platform::AddressTableRead;
using testsupport::SessionOwner;

// The machine's address table as a test has it, for the test's lifetime.
class AddressTable {
 public:
  explicit AddressTable(AddressTableRead table) {
    // The source is shared by the whole process and the lambda keeps its own copy of the table.
    // The destructor puts an empty source back, so two of these objects must not overlap.
    platform::setAddressTableSource([table] { return table; });
  }
  ~AddressTable() { platform::setAddressTableSource({}); }
};

AddressTableRead Rows(std::vector<platform::AddressRow> rows) {
  AddressTableRead table;
  table.rows = std::move(rows);
  return table;
}

const platform::AddressRow kLoopback{{127, 0, 0, 1}, 1, {255, 0, 0, 0}};
const platform::AddressRow kElsewhere{{192, 0, 2, 7}, 7, {255, 255, 255, 0}};

struct LookupCase {
  const char* name;
  AddressTableRead table;
  std::string logged;  // the lookup's line
  bool found;
};

class SourceAddress : public testing::TestWithParam<LookupCase> {};

TEST_P(SourceAddress, IsLookedUpTwiceAndWithoutOneNothingIsSent) {
  const LookupCase& c = GetParam();
  AddressTable table(c.table);
  SessionOwner owner;
  owner.UseServer(9);
  owner.Begin();

  ASSERT_TRUE(owner.SignIn("alice", "secret"));
  // Either the request goes out (to a port nothing answers on), or the
  // sign-in ends with a delivery failure and nothing else.
  ASSERT_TRUE(testsupport::RunUntil(
      [&] { return owner.Logged("Send a KOVE base message") || !owner.deliveries.empty(); }));

  // A failed look-up is repeated just like a loopback answer, so each case logs its line exactly
  // twice.
  EXPECT_EQ(owner.CountLogged(c.logged), 2);
  EXPECT_EQ(owner.Logged("Send a KOVE base message"), c.found);
  if (!c.found) {
    // One negative delivery is all the owner gets; no event is raised with it.
    EXPECT_EQ(owner.deliveries, std::vector<int>{serverlink::wspCommHandNAK});
    EXPECT_TRUE(owner.events.empty());
  }
}

// A table that could not be read, unlike one read with no rows: the first is logged as "Table is
// nil", the second as "Table is empty".
AddressTableRead Failed() {
  AddressTableRead table;
  table.fault = AddressTableRead::Fault::Listing;
  table.code = 24;
  return table;
}

// In the first case the unsuitable row stands before the loopback row, so taking simply the first
// row would fail.
INSTANTIATE_TEST_SUITE_P(
    Tables, SourceAddress,
    testing::Values(LookupCase{"Loopback", Rows({kElsewhere, kLoopback}), "Source IP: 127.0.0.1", true},
                    LookupCase{"NoRowOfTheInterface", Rows({kElsewhere}), "!! ERROR: Connection failed:  Not found", false},
                    LookupCase{"EmptyTable", Rows({}), "!! ERROR: Connection failed: Table is empty", false},
                    LookupCase{"NoTable", Failed(), "!! ERROR: Connection failed: Table is nil", false}),
    [](const testing::TestParamInfo<LookupCase>& info) { return info.param.name; });

// The pause between the two look-ups holds up the sign-in, not the windows:
// the main thread goes on with its events meanwhile.
TEST(SourceAddress, ALoopbackAnswerIsAskedAgainAfterAPauseOffTheMainThread) {
  AddressTable table(Rows({kLoopback}));
  SessionOwner owner;
  owner.UseServer(9);
  owner.session->SetSourceAddressRetryInterval(3s);
  owner.Begin();

  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(owner.SignIn("alice", "secret"));
  // Far less than the 3s pause, so SignIn must have returned without waiting for it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  bool ran = false;
  // A timer of 0 fires as soon as the event loop runs; if the look-ups held up the main thread,
  // their lines would already be in the log by then.
  QTimer::singleShot(0, [&ran] { ran = true; });
  ASSERT_TRUE(testsupport::RunUntil([&ran] { return ran; }));
  EXPECT_EQ(owner.CountLogged("Source IP: 127.0.0.1"), 0) << "the look-ups were over before the event ran";

  ASSERT_TRUE(testsupport::RunUntil([&] { return owner.Logged("Send a KOVE base message"); }, 15s));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 3s);
  EXPECT_EQ(owner.CountLogged("Source IP: 127.0.0.1"), 2);
}

// A sign-in that is given up leaves no request behind it.
TEST(SourceAddress, ALookUpOfAStoppedSessionSendsNothing) {
  AddressTable table(Rows({kLoopback}));
  SessionOwner owner;
  owner.UseServer(9);
  owner.session->SetSourceAddressRetryInterval(300ms);
  owner.Begin();
  ASSERT_TRUE(owner.SignIn("alice", "secret"));
  owner.session->Stop();
  // Started again so that a look-up left over from before the stop would meet a running session;
  // it must still be dropped.
  owner.session->Start();
  // Twice the retry interval, long enough for both look-ups to have finished and sent a request
  // had they gone on.
  testsupport::Settle(600ms);
  EXPECT_EQ(owner.CountLogged("Source IP: 127.0.0.1"), 0);
  EXPECT_FALSE(owner.Logged("Send a KOVE base message"));
  EXPECT_TRUE(owner.deliveries.empty());
}

}  // namespace
