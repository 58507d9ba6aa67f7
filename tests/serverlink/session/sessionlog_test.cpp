/*
 * Checks which texts a session lets through to its owner's log and how it dresses them up. A
 * SessionOwner supplies the session, its settings and the log in which passed entries are
 * collected. Each test clears that log after the setup it needs, logs through LogMsg or
 * LogException, and then compares what arrived. The parameterised suite runs pairs of configured
 * level and entry level, while the single tests cover exceptions and a session that has had no
 * Init.
 */
#include "serverlink/session/tcportalslave.h"
#include "support/sessionowner.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using testsupport::SessionOwner;

struct FilterCase {
  int logLevel;
  int entryLevel;
  std::vector<std::string> passed;  // the texts that reach the handler, in order
};

class SessionLogFilter : public testing::TestWithParam<FilterCase> {};

TEST_P(SessionLogFilter, PassesEntriesAtTheLevelAndAboveInTheirFrames) {
  const FilterCase& c = GetParam();
  SessionOwner owner;
  owner.settings.log_level = c.logLevel;
  owner.session->Init(&owner.settings);
  // Drops whatever the setup logged, so that the exact comparison below sees only this one call.
  owner.log.clear();

  owner.session->LogMsg("text", c.entryLevel);

  std::vector<std::string> texts;
  for (const auto& entry : owner.log) {
    texts.push_back(entry.text);
    EXPECT_EQ(entry.level, c.entryLevel);
    EXPECT_EQ(entry.context, logctx::PortalSlave);
  }
  EXPECT_EQ(texts, c.passed);
}

const std::string W(73, 'W'), E(73, '!'), X(73, 'X');

// With 2 configured, an entry of 4 arrives as three: a rule of 73 W, "WW text", and the rule
// again. Levels 7 and -1 yield nothing even with 0 configured.
INSTANTIATE_TEST_SUITE_P(Levels, SessionLogFilter,
                         testing::Values(FilterCase{2, 1, {}}, FilterCase{2, 2, {"text"}},
                                         FilterCase{2, 3, {"text"}}, FilterCase{2, 4, {W, "WW text", W}},
                                         FilterCase{5, 4, {}}, FilterCase{5, 5, {E, "!! text", E}},
                                         FilterCase{0, 0, {"text"}}, FilterCase{0, 6, {X, "XX text", X}},
                                         FilterCase{6, 6, {X, "XX text", X}}, FilterCase{0, 7, {}},
                                         FilterCase{0, -1, {}}));

TEST(SessionLog, AnExceptionIsAnErrorWhateverTheLevelBefore) {
  SessionOwner owner;
  owner.settings.log_level = 0;
  owner.session->Init(&owner.settings);
  owner.session->LogMsg("before", 1);
  owner.log.clear();

  owner.session->LogException(std::runtime_error("broken"));

  ASSERT_EQ(owner.log.size(), 3u);
  // Entry 0 is the upper rule, so the message sits at index 1.
  EXPECT_EQ(owner.log[1].text, "!! Exception: broken");
  for (const auto& entry : owner.log) EXPECT_EQ(entry.level, 5);
}

TEST(SessionLog, BeforeInitOnlyInformationAndAbovePasses) {
  SessionOwner owner;
  owner.log.clear();
  owner.session->LogMsg("debug", 1);
  owner.session->LogMsg("info", 2);
  ASSERT_EQ(owner.log.size(), 1u);
  EXPECT_EQ(owner.log[0].text, "info");
}

}  // namespace
