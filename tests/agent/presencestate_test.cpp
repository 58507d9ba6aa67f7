#include "agent/presencestate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace presence;

struct Change {
  int state;
  bool restore;
  bool forced;
};

// A session's presence from a start through changes, as the window asks for them.
struct PresenceCase {
  std::string name;
  TPresence start;
  std::vector<Change> changes;
  TPresence expected;
};

void PrintTo(const PresenceCase& c, std::ostream* out) { *out << c.name; }

class PresenceChanges : public testing::TestWithParam<PresenceCase> {};

TEST_P(PresenceChanges, EndAsTheRulesSay) {
  TPresence p = GetParam().start;
  for (const Change& c : GetParam().changes) Apply(p, c.state, c.restore, c.forced);
  const TPresence& e = GetParam().expected;
  EXPECT_EQ(p.FMYState, e.FMYState);
  EXPECT_EQ(p.FMYStateBeforeCall, e.FMYStateBeforeCall);
  EXPECT_EQ(p.FMYStateForced, e.FMYStateForced);
  EXPECT_EQ(p.FMYStateBeforeDisc, e.FMYStateBeforeDisc);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PresenceChanges,
    testing::Values(
        // A conference entered from online is left with restore, whatever state is named.
        PresenceCase{"onlineConferenceRestore", {1, 1, 0, false}, {{3, false, false}, {0, true, false}}, {1, 1, 0, false}},
        // The wait before the conference remembers nothing; the caller stored 2.
        PresenceCase{"dndWaitConferenceRestore",
                     {2, 2, 0, false},
                     {{5, false, false}, {3, false, false}, {2, true, false}},
                     {2, 2, 0, false}},
        // An imposed conference overwrites both; restore gives it back.
        PresenceCase{"forcedConference", {1, 1, 0, false}, {{3, false, true}}, {3, 3, 0, true}},
        PresenceCase{"forcedConferenceRestored", {1, 1, 0, false}, {{3, false, true}, {3, true, true}}, {3, 3, 0, true}},
        // A second conference state keeps what the first remembered.
        PresenceCase{"conferenceThenOther", {101, 1, 0, false}, {{3, false, false}, {4, false, false}}, {4, 101, 0, false}},
        // Waiting leaves the forced flag as it was.
        PresenceCase{"waitKeepsForced", {3, 3, 0, true}, {{7, false, false}}, {7, 3, 0, true}},
        // A plain state clears it, and forced sets the remembered one too.
        PresenceCase{"plainClearsForced", {3, 3, 0, true}, {{2, false, false}}, {2, 3, 0, false}},
        PresenceCase{"plainForced", {1, 1, 0, false}, {{102, false, true}}, {102, 102, 0, false}},
        // Restore ignores the state named.
        PresenceCase{"restoreIgnoresState", {3, 101, 0, false}, {{1, true, false}}, {101, 101, 0, false}}),
    [](const testing::TestParamInfo<PresenceCase>& info) { return info.param.name; });

struct DisconnectionCase {
  int state;
  int rememberedBefore;
  int remembered;
};

class DisconnectionMemory : public testing::TestWithParam<DisconnectionCase> {};

TEST_P(DisconnectionMemory, KeepsTheLocalStatesAndOnlineForTheRest) {
  TPresence p{GetParam().state, 0, GetParam().rememberedBefore, false};
  RememberBeforeDisconnection(p);
  EXPECT_EQ(p.FMYStateBeforeDisc, GetParam().remembered);
}

INSTANTIATE_TEST_SUITE_P(Table, DisconnectionMemory,
                         testing::Values(DisconnectionCase{2, 0, 2}, DisconnectionCase{101, 0, 101},
                                         DisconnectionCase{102, 0, 102}, DisconnectionCase{1, 2, 1},
                                         DisconnectionCase{3, 0, 1}, DisconnectionCase{6, 0, 1},
                                         // Offline keeps what an earlier loss remembered.
                                         DisconnectionCase{0, 101, 101}));

TEST(RestoreAfterReconnection, GivesTheRememberedStateOrOnlineFromScratch) {
  TPresence lost{101, 2, 0, false};
  RememberBeforeDisconnection(lost);
  lost.FMYState = 0;
  RestoreAfterReconnection(lost);
  EXPECT_EQ(lost.FMYState, 101);
  EXPECT_EQ(lost.FMYStateBeforeCall, 2);

  TPresence first;
  RestoreAfterReconnection(first);
  EXPECT_EQ(first.FMYState, 1);
  EXPECT_EQ(first.FMYStateBeforeCall, 1);
}

TEST(PreCallPresence, NeverAWaitNorOffline) {
  const std::pair<int, int> cases[] = {{0, 1}, {5, 1}, {6, 1}, {7, 1}, {1, 1}, {2, 2}, {3, 3}, {102, 102}};
  for (const auto& [remembered, back] : cases) {
    TPresence p{6, remembered, 0, false};
    EXPECT_EQ(PreCallPresence(p), back) << "remembered " << remembered;
  }
}

TEST(ReachesSession, NotWhileWaiting) {
  for (int state : {5, 6, 7}) EXPECT_FALSE(ReachesSession(state)) << state;
  for (int state : {0, 1, 2, 3, 4, 101, 102}) EXPECT_TRUE(ReachesSession(state)) << state;
}

}  // namespace
