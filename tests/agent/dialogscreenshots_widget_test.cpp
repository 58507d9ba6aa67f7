// The options, request, proxy, update, log and about windows as a user sees them.
#include "support/agentfixture.h"
#include "support/screenshot.h"

#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTextEdit>

#include <gtest/gtest.h>

#include "agent/dialogs/authproxy.h"
#include "agent/dialogs/insertgrp.h"
#include "agent/dialogs/invconta.h"
#include "agent/dialogs/invsend.h"
#include "agent/dialogs/boxupdate.h"
#include "agent/dialogs/invrecv.h"
#include "agent/dialogs/koveinfo.h"
#include "agent/dialogs/kovelog.h"
#include "agent/dialogs/koveoption.h"
#include "agent/forms.h"
#include "foundation/texts.h"

namespace {

using agenttest::AgentFixture;

// The tabs' pictures lie behind their group boxes.
const QStringList kBehind = {QStringLiteral("GenBackGround"), QStringLiteral("QVBackGround"),
                             QStringLiteral("HttpBackGround"), QStringLiteral("MsgPanel")};

// Joins the problems into one text, empty when there are none, so a failed comparison with ""
// prints them all.
std::string Problems(QWidget& window, const char* name) {
  return testsupport::screenshotProblems(window, QLatin1String(name), kBehind).join("\n").toStdString();
}

// The parameter is the language column, which selects both the agent's language and the texts
// looked up by number.
class DialogScreenshots : public testing::TestWithParam<int> {};

TEST_P(DialogScreenshots, EachWindowShowsItsTextsWhole) {
  const int column = GetParam();
  // English is checked at 96 and 120 dpi, Arabic at 96 only. Where the call answers false, this
  // process has no windows to check.
  if (!testsupport::runsUnderXvfb(column == language::Arabic ? std::initializer_list<int>{96}
                                                             : std::initializer_list<int>{96, 120}))
    return;
  AgentFixture agent;
  // The language has to be in the settings before Start for the agent to come up in it.
  agent.WriteSettings([column](TIniMngKOVE& s) { s.language = column; });
  agent.Start();
  // Keeps the right-to-left pictures apart from the English ones, which otherwise have the same
  // names.
  const std::string suffix = column == language::Arabic ? "-rtl" : "";
  AM->Option1Click();
  // Only the current tab is visible, so each is selected in turn and gets a picture named after
  // its widget, with the suffix last.
  for (int tab = 0; tab < KOVEOPTION->MainPagerOpt->count(); ++tab) {
    KOVEOPTION->MainPagerOpt->setCurrentIndex(tab);
    const std::string name = "agent-options-" + KOVEOPTION->MainPagerOpt->widget(tab)->objectName().toStdString();
    EXPECT_EQ(Problems(*KOVEOPTION, (name + suffix).c_str()), "");
  }
  KOVEOPTION->hide();
  // The message carries a placeholder. Putting an address in its place checks the label at the
  // length a user would see.
  AUTHPROXY->ProxyFoundLbl->setText(MSG_LKoveMsgStr(317, column).replace(QStringLiteral("___PXY___"),
                                                                          QStringLiteral("proxy.example.org:3128")));
  EXPECT_EQ(Problems(*AUTHPROXY, ("agent-proxy" + suffix).c_str()), "");
  EXPECT_EQ(Problems(*BOXUPDATE, ("agent-update" + suffix).c_str()), "");
  EXPECT_EQ(Problems(*KOVEINFO, ("agent-about" + suffix).c_str()), "");
  EXPECT_EQ(Problems(*KOVELOG, ("agent-log" + suffix).c_str()), "");
  // One row with a message and one without, so the list is checked with both a filled and an empty
  // cell.
  InvRecv->ModifyList(2, "bob Tester", "Hello, may I join your contacts?", 46000.5, 0, 0);
  InvRecv->ModifyList(3, "carol Tester", "", 46001.5, 3, 0);
  EXPECT_EQ(Problems(*InvRecv, ("agent-invrecv" + suffix).c_str()), "");
  InvRecv->hide();
  InvSend->ModifyList(3, "carol Tester", "Hello carol, may I add you?", 46001.5, 0);
  EXPECT_EQ(Problems(*InvSend, ("agent-invsend" + suffix).c_str()), "");
  InvSend->hide();
  // The fields are filled by hand, since no request has been opened here that would supply them.
  InvConta->NameC->setText(QStringLiteral("carol Tester"));
  InvConta->NameA->setText(QStringLiteral("Acme Engineering"));
  InvConta->NameR->setText(QStringLiteral("Project manager"));
  InvConta->DbIdInv->setText(QStringLiteral("3"));
  EXPECT_EQ(Problems(*InvConta, ("agent-invconta" + suffix).c_str()), "");
  InvConta->hide();
  InsertGRP->GrpName->setText(QStringLiteral("Project team"));
  EXPECT_EQ(Problems(*InsertGRP, ("agent-insertgrp" + suffix).c_str()), "");
}

INSTANTIATE_TEST_SUITE_P(Languages, DialogScreenshots, testing::Values(language::English, language::Arabic));

}  // namespace
