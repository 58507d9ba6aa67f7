// Contact requests between the agent and a plain session: the two lists, the
// composer and the counters, changed only by the server's events; and one
// request from one of the agent's accounts to the other, as the user sees it.
#include "support/agentfixture.h"
#include "support/callevents.h"
#include "support/screenshot.h"
#include "support/windowmanager.h"

#include <QCursor>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>

#include <optional>

#include <gtest/gtest.h>

#include "agent/dialogs/invconta.h"
#include "agent/dialogs/invrecv.h"
#include "agent/dialogs/invsend.h"
#include "agent/forms.h"
#include "foundation/texts.h"
#include "serverlink/messages/catalogue_contacts.h"
#include "platform/codepage.h"
#include "serverlink/pools.h"

namespace {

using namespace std::chrono_literals;
using agenttest::AgentFixture;
using testsupport::RunUntil;
using testsupport::User;

// Always looks the text up in language 0, so comparisons through it hold only while the agent
// shows that language. The test that runs in several languages passes its own.
QString Text(int id) { return MSG_LKoveMsgStr(id, 0); }

// With this option on, adding a contact becomes a request that the other user has to answer.
conference::ServerOptions ByConsent() {
  conference::ServerOptions options;
  options.contactRequests = true;
  return options;
}

std::vector<conference::UserRecord> Users() {
  auto bob = User(2, "bob", {});
  // Markup in the name shows whether a widget displays it as typed or interprets it as rich text.
  bob.name = "<b>bob</b>";
  return {User(1, "alice", {}), bob, User(3, "carol", {})};
}

// Gives null when the cell has no button. The tests use that to tell a locked row, which has lost
// its accept and refuse buttons, from an open one.
QPushButton* Button(QTableWidget* grid, int row, int column) {
  QWidget* cell = grid->cellWidget(row, column);
  return cell ? cell->findChild<QPushButton*>() : nullptr;
}

// alice uses the agent's windows while bob is a bare session on the same server. The requests
// therefore travel through the server in both directions, and what the windows show can be
// compared with what was sent.
class ContactRequests : public testing::Test {
 protected:
  void SetUp() override {
    agent.WriteSettings();
    agent.Start();
    ASSERT_TRUE(agent.SignIn("alice"));
    // Set before bob signs in, so no event that comes with the sign-in is missed.
    peer.session->SetOnInviteNewContact([this](serverlink::TCPortalSlave&, int id, const std::string&,
                                               const std::string& text, TDateTime, int, int operation, int direction) {
      if (operation == 0 && direction == 1) peerReceived.push_back({id, text});
    });
    ASSERT_TRUE(testsupport::SignedIn(agent.server(), peer, "bob"));
  }
  // Sends a request from bob to alice (id 1) and returns once her list shows it. It waits for a
  // count of exactly 1, so it suits a list that was empty before.
  void Ask(const std::string& text) {
    // A session asks only users it has found.
    ASSERT_TRUE(peer.session->send_KOVE_SEARCH_REQ(0, "alice", "", ""));
    ASSERT_TRUE(RunUntil([&] { return peer.Logged("Received a KOVE_SEARCH_REPLY message"); }));
    testsupport::Settle(100ms);
    auto ids = testsupport::Texts({"1"});
    // With true the ids are added, which on this server means asked for, and the text goes along
    // as the memo.
    peer.session->send_KOVE_SAVE_PREF_REQ(ids, true, text);
    ASSERT_TRUE(RunUntil([] { return InvRecv->GetRowNumber() == QStringLiteral("1"); }));
  }

  AgentFixture agent{ByConsent(), Users()};
  testsupport::SessionOwner peer{1};
  std::vector<std::pair<int, std::string>> peerReceived;
};

TEST_F(ContactRequests, AReceivedRequestIsLockedUnlockedAndAcceptedOnlyByTheServer) {
  // Signing in alone must not bring up the list of requests.
  EXPECT_FALSE(InvRecv->grid_invite->isVisible() && InvRecv->isVisible());
  Ask("Hello alice");
  QTableWidget* grid = InvRecv->grid_invite;
  EXPECT_EQ(grid->rowCount(), 2) << "one empty row below the request";
  EXPECT_EQ(grid->item(0, 2)->text(), QStringLiteral("<b>bob</b> Tester")) << "the name as typed";
  EXPECT_EQ(AM->IRecv->text(), Text(359) + QStringLiteral(" (1)"));
  EXPECT_TRUE(AM->IRecv->isVisibleTo(AM));

  // Locking is a round trip: the click only sends the request, and the row changes when the
  // server's event comes back. The line below checks the row before the event loop has run again.
  Button(grid, 0, TInvRecv::kLockColumn)->click();
  EXPECT_NE(Button(grid, 0, TInvRecv::kAcceptColumn), nullptr) << "nothing changes before the server answers";
  ASSERT_TRUE(RunUntil([&] { return Button(grid, 0, TInvRecv::kAcceptColumn) == nullptr; }));
  EXPECT_EQ(Button(grid, 0, TInvRecv::kRefuseColumn), nullptr);
  EXPECT_EQ(Button(grid, 0, TInvRecv::kLockColumn)->text(), Text(356));
  EXPECT_EQ(grid->item(0, 0)->foreground().color(), QColor(Qt::red));
  EXPECT_EQ(grid->item(0, 2)->foreground().color(), QColor(Qt::red));

  using serverlink::TMessageKOVE_RESPONSE_NEW_CONTACT;
  // Takes the lock's own message off the queue, so that the waits in the loop below can only see
  // something sent later.
  const auto lock = agent.server()->WaitFor<TMessageKOVE_RESPONSE_NEW_CONTACT>("alice");
  ASSERT_TRUE(lock);
  EXPECT_EQ(lock->Response(), 3);
  for (const int column : {TInvRecv::kAcceptColumn, TInvRecv::kRefuseColumn}) {
    // A locked row has no buttons left to click, so the cell handler is called directly. It must
    // refuse by itself.
    InvRecv->grid_inviteClickCell(0, column);
    EXPECT_FALSE(agent.server()->WaitFor<TMessageKOVE_RESPONSE_NEW_CONTACT>("alice", 300ms))
        << "a locked row's cell " << column << " sends an answer";
  }

  Button(grid, 0, TInvRecv::kLockColumn)->click();
  ASSERT_TRUE(RunUntil([&] { return Button(grid, 0, TInvRecv::kAcceptColumn) != nullptr; }));
  // The lock button changes its caption with the state: text 356 while the row is locked, 357 once
  // it is open again.
  EXPECT_EQ(Button(grid, 0, TInvRecv::kLockColumn)->text(), Text(357));
  EXPECT_NE(grid->item(0, 0)->foreground().color(), QColor(Qt::red));

  Button(grid, 0, TInvRecv::kAcceptColumn)->click();
  // Accepting doesn't remove the row either; that waits for the server's event.
  EXPECT_EQ(InvRecv->GetRowNumber(), QStringLiteral("1"));
  ASSERT_TRUE(RunUntil([] { return InvRecv->GetRowNumber() == QStringLiteral("0"); }));
  EXPECT_EQ(grid->rowCount(), 1);
  // isVisibleTo is used because the window itself was never shown, and isVisible would then be
  // false for all its children.
  EXPECT_TRUE(InvRecv->NoUserPnl->isVisibleTo(InvRecv));
  EXPECT_FALSE(grid->isVisibleTo(InvRecv));
}

// The server's change of alice's request from bob, as it sends it.
void PushReceivedRequestChange(AgentFixture& agent, int state, const std::string& message) {
  // The message is addressed to alice as DbId 1, and the record inside names the inviter, bob, as
  // 2. Together they identify the row that Ask() created.
  serverlink::TMessageKOVE_INVITE_NEW_CONTACT change;
  change.SetDbId(1);
  auto pool = std::make_unique<serverlink::TKOVEAgentInvNewContactPool>();
  auto record = std::make_unique<serverlink::TKOVEAgentInvNewContact>();
  record->SetDbIdInv(2);
  record->SetNameInv("<b>bob</b> Tester");
  record->SetMsgInv(message);
  record->SetTimeStamp(Now());
  record->SetStatusReq(state);
  // Ownership passes from the record to the pool and then to the message, so neither pointer may
  // be used afterwards.
  pool->Append(std::move(record));
  change.SetInv_New_Contact(std::move(pool));
  change.SetOperation(3);
  change.SetDirection(1);
  // A failed assertion leaves only this helper, which is why the callers wrap it in
  // ASSERT_NO_FATAL_FAILURE.
  ASSERT_EQ(agent.server()->Push("alice", change), 1);
}

// A cell without an item counts as having no picture, as does an item with an empty icon.
bool HasMessagePicture(const QTableWidget* grid) { return grid->item(0, 1) && !grid->item(0, 1)->icon().isNull(); }

// A request unlocked with state 0 takes the message that comes with it, and
// its picture comes or goes with that message.
TEST_F(ContactRequests, AnUpdateToTheNormalFormTakesItsNewMessage) {
  // The request starts without a message, so a picture that appears later can only come from the
  // update.
  Ask("");
  QTableWidget* grid = InvRecv->grid_invite;
  ASSERT_FALSE(HasMessagePicture(grid));
  Button(grid, 0, TInvRecv::kLockColumn)->click();
  ASSERT_TRUE(RunUntil([&] { return Button(grid, 0, TInvRecv::kAcceptColumn) == nullptr; }));

  // The update comes straight from the server with no click in the agent, as if the change had
  // been made elsewhere.
  ASSERT_NO_FATAL_FAILURE(PushReceivedRequestChange(agent, 0, "Hello again, alice"));
  ASSERT_TRUE(RunUntil([&] { return Button(grid, 0, TInvRecv::kAcceptColumn) != nullptr; }));
  EXPECT_TRUE(HasMessagePicture(grid));
  EXPECT_EQ(Button(grid, 0, TInvRecv::kLockColumn)->text(), Text(357));
  EXPECT_NE(grid->item(0, 0)->foreground().color(), QColor(Qt::red));
  InvRecv->show();
  InvRecv->grid_inviteClickCell(0, 1);
  ASSERT_TRUE(InvRecv->MsgPanel->isVisible());
  // The balloon writes blanks as "&nbsp;", so the expected text needs them too.
  EXPECT_TRUE(InvRecv->MsgShape->text().contains(QStringLiteral("Hello&nbsp;again,&nbsp;alice")))
      << InvRecv->MsgShape->text().toStdString();

  // The state stays 0 and only the message changes. The picture must go while the row itself
  // remains.
  ASSERT_NO_FATAL_FAILURE(PushReceivedRequestChange(agent, 0, ""));
  ASSERT_TRUE(RunUntil([&] { return !HasMessagePicture(grid); }));
  EXPECT_EQ(InvRecv->GetRowNumber(), QStringLiteral("1"));
}

TEST_F(ContactRequests, TheBalloonShowsTheMessageEscapedAndWrapped) {
  // One message covers three things: tags that need escaping, 88 characters that don't fit on one
  // line of 60, and line breaks at the end that must be dropped.
  const std::string message =
      "<b>Hi</b> alice, we met at the fair last week and I would like to keep in touch with you\r\n\r\n";
  Ask(message);
  InvRecv->show();
  InvRecv->grid_inviteClickCell(0, 1);
  ASSERT_TRUE(InvRecv->MsgPanel->isVisible());
  const QString shown = InvRecv->MsgShape->text();
  EXPECT_TRUE(shown.contains(QStringLiteral("&lt;b&gt;bob&lt;/b&gt;&nbsp;Tester&nbsp;") + Text(360)));
  EXPECT_TRUE(shown.contains(QStringLiteral("&lt;b&gt;Hi&lt;/b&gt;&nbsp;alice,")));
  EXPECT_TRUE(shown.endsWith(QStringLiteral("touch&nbsp;with&nbsp;you</p>"))) << "no trailing breaks";
  // The first empty line separates the heading with the sender's name from the message, so what
  // comes after it is the body.
  const QString body = shown.section(QStringLiteral("<br><br>"), 1);
  // The escapes are turned back into single characters before measuring, because the limit of 60
  // applies to what the reader sees: "&nbsp;" counts as one.
  for (const QString& line : body.split(QStringLiteral("<br>")))
    EXPECT_LE(QString(line).remove(QStringLiteral("</p>")).replace(QStringLiteral("&nbsp;"), QStringLiteral(" "))
                  .replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"))
                  .size(),
              60);
  // Without this, a body that was never wrapped but had been cut short could pass the length
  // check.
  EXPECT_GE(body.count(QStringLiteral("<br>")), 1);
  QTest::mouseClick(InvRecv->Image1, Qt::LeftButton);
  EXPECT_FALSE(InvRecv->MsgPanel->isVisible());
}

// The sign-in leaves the contact mode at 0, but this server reports contact
// requests: the composer's confirmation sends the request with its memo.
TEST_F(ContactRequests, TheComposerFillsItsTemplateAndKeepsItsLimits) {
  ASSERT_EQ(AM->_CPortalSlave->ContactMode(), 0);
  ASSERT_TRUE(AM->AsksForContacts(*AM->_CPortalSlave));
  // Fills the fields before showing the window, because the template and the visibility of the
  // company and role lines are worked out from them when it opens.
  const auto open = [](const QString& name, const QString& company, const QString& role) {
    InvConta->NameC->setText(name);
    InvConta->NameA->setText(company);
    InvConta->NameR->setText(role);
    InvConta->DbIdInv->setText(QStringLiteral("3"));
    InvConta->InvRow = -1;
    InvConta->show();
  };
  open(QStringLiteral("bob Tester"), QStringLiteral("Acme"), QString());
  EXPECT_TRUE(InvConta->NameA->isVisible());
  EXPECT_FALSE(InvConta->NameR->isVisible());
  // The edit must not survive: the next opening has to build the template anew for carol.
  InvConta->MsgLbl->setPlainText(QStringLiteral("edited"));
  InvConta->close();
  open(QStringLiteral("carol Tester"), QString(), QString());
  const QString memo = InvConta->MsgLbl->toPlainText();
  EXPECT_TRUE(memo.startsWith(QStringLiteral("Hello carol Tester,"))) << memo.toStdString();
  EXPECT_TRUE(memo.endsWith(platform::fromCodePage(AM->_CPortalSlave->Name())));
  // The template already takes up all five lines allowed: greeting, blank, sentence, blank and
  // name.
  EXPECT_EQ(InvConta->MsgLbl->document()->blockCount(), 5);
  EXPECT_FALSE(InvConta->NameA->isVisible());
  EXPECT_FALSE(InvConta->NameR->isVisible());

  // At the end of the text Return would add a line, so an unchanged count means that the limit
  // held.
  QTextCursor end = InvConta->MsgLbl->textCursor();
  end.movePosition(QTextCursor::End);
  InvConta->MsgLbl->setTextCursor(end);
  QTest::keyClick(InvConta->MsgLbl, Qt::Key_Return);
  EXPECT_EQ(InvConta->MsgLbl->document()->blockCount(), 5) << "no sixth line";
  // The template is shorter than 150 characters, so typing 200 more must stop at the limit, not at
  // the end of the input.
  QTest::keyClicks(InvConta->MsgLbl, QString(200, QLatin1Char('x')));
  EXPECT_EQ(InvConta->MsgLbl->toPlainText().size(), 150);

  // Opened from a chat (no search row), a confirmation asks carol.
  const std::string message = InvConta->Message();
  InvConta->InviteBtn->click();
  EXPECT_FALSE(InvConta->isVisible());
  const auto asked = agent.server()->WaitFor<serverlink::TMessageKOVE_SAVE_PREF_REQ>("alice");
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->Contact_msg(), message);
  open(QStringLiteral("carol Tester"), QString(), QString());
  InvConta->AnnullaBtn->click();
  EXPECT_FALSE(InvConta->isVisible());
  // The earlier request has been taken off the queue, so a message seen here would come from the
  // cancelled composer.
  EXPECT_FALSE(agent.server()->WaitFor<serverlink::TMessageKOVE_SAVE_PREF_REQ>("alice", 300ms));
}

// The memo takes 150 characters: what is typed beyond them never reaches the
// contact.
TEST_F(ContactRequests, ARequestCarriesAtMost150CharactersOfTheMessage) {
  InvConta->NameC->setText(QStringLiteral("carol Tester"));
  InvConta->DbIdInv->setText(QStringLiteral("3"));
  InvConta->InvRow = -1;
  InvConta->show();
  // With the template selected, the first key replaces it and the whole allowance goes to the
  // typed text.
  InvConta->MsgLbl->selectAll();
  // 140 + 10 + 15 characters make 165. The limit falls between "k" and "l", and the differing
  // letters show that the beginning is kept and the end cut off.
  const QString typed = QString(140, QLatin1Char('a')) + QStringLiteral("bcdefghijk") + QStringLiteral("lmnopqrstuvwxyz");
  QTest::keyClicks(InvConta->MsgLbl, typed);
  EXPECT_EQ(InvConta->MsgLbl->toPlainText().toStdString(), typed.left(150).toStdString());
  InvConta->InviteBtn->click();
  const auto asked = agent.server()->WaitFor<serverlink::TMessageKOVE_SAVE_PREF_REQ>("alice");
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->Contact_msg(), std::string(140, 'a') + "bcdefghijk");
}

// What the composer hands to the request: the template's lines and one the
// user typed, each ended by CR LF as the server's other texts are.
TEST_F(ContactRequests, TheComposersMessageLeavesWithCrLfLineEnds) {
  InvConta->NameC->setText(QStringLiteral("carol Tester"));
  InvConta->DbIdInv->setText(QStringLiteral("3"));
  InvConta->show();
  // Message() gives code page bytes, not UTF-8: the sign after "quorvane" is the single byte \x99.
  // The blank that follows it in the literal also ends the hex escape, which would otherwise take
  // in the "c" of "contacts".
  EXPECT_EQ(InvConta->Message(), "Hello carol Tester,\r\n\r\nI would like to add you to my quorvane\x99 contacts.\r\n\r\n" +
                                     AM->_CPortalSlave->Name());
  InvConta->MsgLbl->selectAll();
  QTest::keyClicks(InvConta->MsgLbl, QStringLiteral("Hi carol"));
  QTest::keyClick(InvConta->MsgLbl, Qt::Key_Return);
  QTest::keyClicks(InvConta->MsgLbl, QStringLiteral("see you"));
  // CR LF stands between the lines, with none after the last one.
  EXPECT_EQ(InvConta->Message(), "Hi carol\r\nsee you");
  InvConta->close();
}

// Whether the label's font, fallbacks included, has a glyph for every
// character of its text: a missing one shows as an empty box.
bool DrawsItsText(const QLabel* label) {
  // QFontMetrics is built from the label's own font, so a change of font or language needs a fresh
  // call.
  const QFontMetrics metrics(label->font());
  // Goes by whole code points, so a character made of two UTF-16 units is looked up once and not
  // as two halves. Blanks are skipped because they draw nothing.
  for (const char32_t c : label->text().toUcs4())
    if (!QChar::isSpace(c) && !metrics.inFontUcs4(c)) return false;
  return true;
}

TEST(ContactRequestComposer, ItsItalicTextsStayReadableInArabic) {
  AgentFixture agent;
  agent.WriteSettings();
  agent.Start();
  EXPECT_TRUE(InvConta->ChangeMsg->font().italic()) << "the hint is in italics where the font has them";
  EXPECT_TRUE(DrawsItsText(InvConta->ChangeMsg));

  // The same labels now hold Arabic text, for which an italic font may have no glyphs. Being
  // readable comes before being slanted, so italics are not checked here.
  InvConta->UpdateGuiForSelectedLanguage(language::Arabic);
  EXPECT_EQ(InvConta->ChangeMsg->text(), MSG_LKoveMsgStr(347, language::Arabic));
  EXPECT_TRUE(DrawsItsText(InvConta->ChangeMsg));
  InvConta->NameC->setText(QStringLiteral("carol Tester"));
  InvConta->NameR->setText(QStringLiteral("\u0645\u062F\u064A\u0631 \u0645\u0634\u0631\u0648\u0639"));
  InvConta->show();
  EXPECT_TRUE(DrawsItsText(InvConta->NameR)) << "a role in Arabic";

  // Going back must undo whatever was done for Arabic: both texts have to be italic again.
  InvConta->UpdateGuiForSelectedLanguage(language::English);
  InvConta->NameR->setText(QStringLiteral("Project manager"));
  // The window is already open, so its show handler is called directly to apply the fonts to the
  // new role.
  InvConta->FormShow();
  EXPECT_TRUE(InvConta->ChangeMsg->font().italic());
  EXPECT_TRUE(InvConta->NameR->font().italic());
}

TEST_F(ContactRequests, AConfirmedSearchRowBecomesASentRequestThatIsWithdrawn) {
  testsupport::SessionOwner carol{1};
  // carol has a session of her own so that the search can find her and the request can reach her.
  ASSERT_TRUE(testsupport::SignedIn(agent.server(), carol, "carol"));
  ASSERT_TRUE(AM->_CPortalSlave->send_KOVE_SEARCH_REQ(0, "carol", "", ""));
  int row = -1;
  ASSERT_TRUE(RunUntil([&] {
    // The row is found by the id in column 1. A cell may have no item, so that is checked before
    // its text is read.
    for (int r = 0; r < AM->grid_search_new->rowCount(); ++r)
      if (AM->grid_search_new->item(r, 1) && AM->grid_search_new->item(r, 1)->text() == QStringLiteral("3")) row = r;
    return row >= 0;
  }));
  const int rows = AM->grid_search_new->rowCount();
  InvConta->NameC->setText(QStringLiteral("carol Tester"));
  InvConta->DbIdInv->setText(QStringLiteral("3"));
  // Unlike a request opened from a chat, which has -1 here, this one comes from a search row, and
  // confirming it removes that row.
  InvConta->InvRow = row;
  InvConta->show();
  InvConta->InviteBtn->click();
  EXPECT_FALSE(InvConta->isVisible());
  const auto sent = agent.server()->WaitFor<serverlink::TMessageKOVE_SAVE_PREF_REQ>("alice");
  ASSERT_TRUE(sent);
  ASSERT_TRUE(sent->User_list());
  ASSERT_EQ(sent->User_list()->size(), 1u);
  EXPECT_EQ(sent->User_list()->front(), "3");
  EXPECT_EQ(AM->grid_search_new->rowCount(), rows - 1) << "the found row goes";

  // The list of sent requests fills from the server's event, not from the click, so it has to be
  // awaited.
  ASSERT_TRUE(RunUntil([] { return InvSend->GetRowNumber() == QStringLiteral("1"); }));
  EXPECT_TRUE(InvSend->IsPresent(3));
  EXPECT_EQ(InvSend->grid_invite->item(0, 2)->text(), QStringLiteral("carol Tester"));
  // The counter on the main window is awaited on its own, as it need not change in the same step
  // as the list.
  EXPECT_TRUE(RunUntil([] { return AM->ISend->text() == Text(351) + QStringLiteral(" (1)"); }));

  // Withdrawing follows the same rule as accepting: the click asks, and the row goes when the
  // server confirms.
  Button(InvSend->grid_invite, 0, TInvSend::kCancelColumn)->click();
  EXPECT_TRUE(InvSend->IsPresent(3)) << "the row waits for the server";
  ASSERT_TRUE(RunUntil([] { return InvSend->GetRowNumber() == QStringLiteral("0"); }));
  EXPECT_TRUE(InvSend->NoUserPnl->isVisibleTo(InvSend));
  EXPECT_TRUE(RunUntil([] { return AM->ISend->text() == Text(351) + QStringLiteral(" (0)"); }));
}

// The pixels of the skin's key colour, which every picture shows transparent.
int KeyColourPixels(QWidget& widget) {
  // In RGB32 each pixel has its alpha byte set to 255, as qRgb() does, so the two values can be
  // compared directly.
  const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) == qRgb(255, 0, 255);
  return count;
}

// The parameter is the interface language. Both accounts live in one agent, so the request leaves
// through one session and comes back in through the other.
class RequestBetweenOwnAccounts : public testing::TestWithParam<int> {};

// alice finds bob, writes her note in the composer and sends it; bob, the
// agent's other account, reads the note in his received requests.
TEST_P(RequestBetweenOwnAccounts, TheNoteReachesTheOtherAccountsReceivedRequests) {
  // Without the expected display the test ends here and counts as passed, having checked nothing.
  if (!testsupport::runsUnderXvfb({96})) return;
  // Held in an optional so that the window manager starts only after the check above. Being
  // declared before the agent, it is also stopped after it, and the windows have a manager as long
  // as they exist.
  std::optional<testsupport::WindowManager> openbox;
  ASSERT_TRUE(openbox.emplace().runs()) << openbox->problem();
  const int chosen = GetParam();
  AgentFixture agent(ByConsent(), {User(1, "alice", {}), User(2, "bob", {})});
  // The language is set in the settings the agent starts with, so the windows don't have to be
  // switched later.
  ASSERT_TRUE(agent.StartSignedInToBoth("alice", "bob", [chosen](TIniMngKOVE& s) { s.language = chosen; }));
  agent.ShowAccount(1);
  AM->show();
  AM->MainPager->setCurrentWidget(AM->SearchPager);
  auto* box = AM->findChild<QLineEdit*>(QStringLiteral("NameSearch"));
  box->setFocus();
  box->selectAll();
  QTest::keyClicks(box, QStringLiteral("bob"));
  QTest::keyClick(box, Qt::Key_Return);
  QTableWidget& found = *AM->grid_search_new;
  // Both conditions are needed before clicking: the result has to be there and its part of the
  // page visible.
  ASSERT_TRUE(RunUntil([&] { return found.rowCount() == 1 && AM->QVContact->isVisible(); }));
  ASSERT_EQ(found.item(0, 1)->text(), QStringLiteral("2"));
  // Mouse events for a table's cells go to its viewport, and visualItemRect() gives positions in
  // the viewport's coordinates.
  QTest::mouseClick(found.viewport(), Qt::LeftButton, {}, found.visualItemRect(found.item(0, 2)).center());
  ASSERT_TRUE(RunUntil([] { return InvConta->isVisible(); }));
  InvConta->MsgLbl->selectAll();
  QTest::keyClicks(InvConta->MsgLbl, QStringLiteral("Hello bob,"));
  QTest::keyClick(InvConta->MsgLbl, Qt::Key_Return);
  QTest::keyClicks(InvConta->MsgLbl, QStringLiteral("alice here"));
  // Comparing the joined list with an empty text makes a failure print the problems themselves and
  // not just their number.
  EXPECT_EQ(testsupport::screenshotProblems(*InvConta, QStringLiteral("request-composer-%1").arg(chosen))
                .join("\n")
                .toStdString(),
            "");
  InvConta->InviteBtn->click();
  EXPECT_FALSE(InvConta->isVisible());
  const QString sent = MSG_LKoveMsgStr(351, chosen) + QStringLiteral(" (1)");
  ASSERT_TRUE(RunUntil([&] { return AM->ISend->text() == sent; })) << AM->ISend->text().toStdString();
  EXPECT_EQ(found.rowCount(), 0) << "the found row became a sent request";
  EXPECT_EQ(testsupport::screenshotProblems(*AM, QStringLiteral("request-sent-%1").arg(chosen)).join("\n").toStdString(),
            "");

  agent.ShowAccount(2);
  ASSERT_TRUE(RunUntil([] { return InvRecv->GetRowNumber() == QStringLiteral("1"); }));
  EXPECT_EQ(AM->IRecv->text(), MSG_LKoveMsgStr(359, chosen) + QStringLiteral(" (1)"));
  InvRecv->show();
  // The pointer is moved over the window next, which makes sense only once it is really on the
  // screen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(InvRecv));
  QTableWidget& received = *InvRecv->grid_invite;
  EXPECT_EQ(received.item(0, 2)->text(), QStringLiteral("alice Tester"));
  // The pointer goes over the message picture and clicks it.
  const QPoint picture = received.visualRect(received.model()->index(0, 1)).center();
  // This moves the real pointer and takes effect with a delay under X11, so the position is read
  // back until it matches before the click is sent.
  QCursor::setPos(received.viewport()->mapToGlobal(picture));
  ASSERT_TRUE(RunUntil([&] { return received.viewport()->mapFromGlobal(QCursor::pos()) == picture; }));
  QTest::mouseClick(received.viewport(), Qt::LeftButton, {}, picture);
  ASSERT_TRUE(InvRecv->MsgPanel->isVisible());
  EXPECT_TRUE(InvRecv->rect().contains(InvRecv->MsgPanel->geometry()));
  const QString balloon = InvRecv->MsgShape->text();
  // The line break typed in the composer arrives as "<br>", after having crossed the server inside
  // the message.
  EXPECT_TRUE(balloon.contains(QStringLiteral("Hello&nbsp;bob,<br>alice&nbsp;here"))) << balloon.toStdString();
  // The translated text is given the same "&nbsp;" treatment as the balloon's, since its wording
  // may contain blanks in either language.
  const QString wrote = MSG_LKoveMsgStr(360, chosen).replace(QLatin1Char(' '), QStringLiteral("&nbsp;"));
  EXPECT_TRUE(balloon.contains(QStringLiteral("alice&nbsp;Tester&nbsp;") + wrote))
      << balloon.toStdString();
  EXPECT_EQ(KeyColourPixels(*InvRecv->MsgPanel), 0) << "the balloon's pictures keep the key colour transparent";
  // These widgets lie over the list on purpose, so they are named to the screenshot check.
  const QStringList balloonOverTheList{QStringLiteral("MsgPanel"), QStringLiteral("MsgShape"),
                                       QStringLiteral("Image1")};
  EXPECT_EQ(testsupport::screenshotProblems(*InvRecv, QStringLiteral("request-received-%1").arg(chosen),
                                            balloonOverTheList)
                .join("\n")
                .toStdString(),
            "");
}

// The suffix gives each run a readable name. It tells English from the rest, so a third language
// would need a name of its own here to avoid a duplicate "Italian".
INSTANTIATE_TEST_SUITE_P(Languages, RequestBetweenOwnAccounts, testing::Values(language::English, language::Italian),
                         [](const auto& info) { return info.param == language::English ? "English" : "Italian"; });

}  // namespace
