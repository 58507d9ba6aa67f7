/*
 * These tests pin how a session starts, stops and takes its settings, mostly through the events
 * and log lines its owner records. A second Start or Stop logs a warning and raises no second
 * event. Disabling a session blocks Stop and SoftInit, yet the session still starts.
 */
#include "serverlink/session/tcportalslave.h"
#include "support/sessionowner.h"

#include <gtest/gtest.h>

namespace {

using testsupport::SessionOwner;
using Events = std::vector<std::string>;

TEST(SessionLifeCycle, StartsAndStopsItsTransportOnce) {
  SessionOwner owner;
  owner.session->Init(&owner.settings);

  owner.session->Start();
  owner.session->Start();
  EXPECT_TRUE(owner.session->IsStarted());
  owner.session->Stop();
  owner.session->Stop();

  EXPECT_FALSE(owner.session->IsStarted());
  EXPECT_EQ(owner.events, (Events{"OnServerStart", "OnServerStop"}));
  EXPECT_TRUE(owner.Logged("WW WARNING: CPortalSlave #1 is already started"));
  EXPECT_TRUE(owner.Logged("WW WARNING: CPortalSlave #1 is already stopped"));
}

TEST(SessionLifeCycle, ADisabledSessionRefusesToStopOrTakeNewSettings) {
  SessionOwner owner(2);
  owner.session->SetCoreEnabled(false);
  owner.Begin();
  TIniMngKOVE other;

  owner.session->Stop();
  owner.session->SoftInit(&other);

  EXPECT_TRUE(owner.session->IsStarted());
  // The session keeps a pointer to its settings, so comparing addresses shows that the other
  // settings were not taken.
  EXPECT_EQ(owner.session->IniPar(), &owner.settings);
  // Stop and SoftInit each add one warning.
  EXPECT_EQ(owner.CountLogged("WW WARNING: CPortalSlave #2 is not enabled"), 2);
  EXPECT_TRUE(owner.events.empty());
}

TEST(SessionLifeCycle, ReadingTheSettingsAgainIsAskedForOnlyByTrue) {
  SessionOwner owner;
  owner.session->SetReadIni(false);
  EXPECT_TRUE(owner.events.empty());
  owner.session->SetReadIni(true);
  EXPECT_EQ(owner.events, Events{"OnIniEvent"});
  EXPECT_TRUE(owner.session->ReadIni());
}

}  // namespace
