// The session's message box: what it hands to the presenter.
#include "serverlink/session/messagepresenter.h"
#include "serverlink/session/tcportalslave.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/settings.h"

namespace {

class RecordingPresenter : public serverlink::SessionMessagePresenter {
 public:
  // The presenter is one setting shared by the whole process, so the destructor has to take this
  // object out again before it dies.
  RecordingPresenter() { serverlink::setSessionMessagePresenter(this); }
  ~RecordingPresenter() override { serverlink::setSessionMessagePresenter(nullptr); }
  int Show(const serverlink::SessionMessage& message) override {
    shown.push_back(message);
    // Each box is answered at once with 1, so no test waits for a user.
    return 1;
  }
  std::vector<serverlink::SessionMessage> shown;
};

TEST(SessionMessageBox, LinesOfFortyTheKindButtonsLanguageAndCaption) {
  RecordingPresenter presenter;
  serverlink::TCPortalSlave session;
  // 8-bit text, one line longer than forty characters: it breaks at a blank.
  const std::string text = "The conference \xAB" "Budget\xBB cannot start: choose at least one participant";
  // Shown before Init on purpose: the session has no settings to take a language from, and 0 is
  // expected.
  session._ShowMessage(nullptr, text, 1, 1);
  TIniMngKOVE settings;
  settings.language = 2;
  session.Init(&settings);
  session._ShowMessage(&session, "Short", 3, 2);

  ASSERT_EQ(presenter.shown.size(), 2u);
  const auto& first = presenter.shown[0];
  // "The conference «Budget» cannot start:" has 37 characters and " choose" would make 44, so the
  // break comes before that blank, which stays at the head of the second line.
  EXPECT_EQ(first.text, QString::fromUtf8("The conference «Budget» cannot start:\r\n choose at least one participant"));
  EXPECT_EQ(first.kind, 1);
  EXPECT_EQ(first.buttons, 1);
  EXPECT_EQ(first.language, 0) << "no settings yet";
  EXPECT_EQ(first.caption, QStringLiteral("quorvaneHovrel"));
  const auto& second = presenter.shown[1];
  EXPECT_EQ(second.text, QStringLiteral("Short"));
  EXPECT_EQ(second.kind, 3);
  EXPECT_EQ(second.buttons, 2);
  EXPECT_EQ(second.language, 2);
}

}  // namespace
