// The commands of the main window's menus and buttons.
#include <QAction>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>

#include "agent/conferencestate.h"
#include "agent/contacthandler.h"
#include "agent/dialogs/confkove.h"
#include "agent/dialogs/extpostinvite.h"
#include "agent/dialogs/insertgrp.h"
#include "agent/dialogs/invrecv.h"
#include "agent/dialogs/invsend.h"
#include "agent/dialogs/koveinfo.h"
#include "agent/forms.h"
#include "agent/mytreenode.h"
#include "agent/statuspanel.h"
#include "agent/tam.h"
#include "foundation/mapicontrol.h"
#include "foundation/texts.h"
#include "foundation/utility.h"
#include "platform/codepage.h"
#include "platform/process.h"

using conference::Warn;

namespace {

// Servers from this version on withdraw a call that waits for its join.
constexpr char kStopCallSince[] = "20130930";

// A menu caption without its hot-key marker: "&&" is an "&", a single "&" none.
QString WithoutHotkey(const QString& caption) {
  QString text;
  for (int i = 0; i < caption.size(); ++i) {
    // A marker is passed over by stepping to the character after it, which is copied whatever it
    // is: "&File" gives "File" and "A&&B" gives "A&B". A lone "&" at the end has nothing after it
    // and ends the loop.
    if (caption[i] == QLatin1Char('&') && ++i == caption.size()) break;
    text += caption[i];
  }
  return text;
}

void ShowOrRestore(QWidget* window) {
  if (!window) return;
  // show() would leave a minimized window minimized, so that case needs showNormal().
  if (window->isMinimized()) window->showNormal();
  else window->show();
  window->raise();
}

}  // namespace

// Links from the server or the settings go to the desktop only as web pages:
// the desktop would also open mail, files or scripts.
void TAM::OpenLink(const std::string& link) {
  const QString trimmed = platform::fromCodePage(UT_trim(link));
  // A link without a scheme gives an empty one here and is refused with text 191, the same text
  // the user gets when the desktop fails to open a web page.
  const QString scheme = QUrl(trimmed).scheme().toLower();
  const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
  if (!web || !platform::processRunner().openUrl(trimmed)) ShowQVMessage(this, MSG_LKoveMsgStr(191, lang), 1, 1);
}

// One button with several effects, and the order of the tests decides between them: a call that
// can be stopped comes first, then state 3, which passes the click on to CCSel_PMClick(), then a
// Quorvane that already exists, which only brings a warning. A profile request goes out when none
// of these holds.
void TAM::KOVE_CALLClick() {
  if (!_CPortalSlave || !ConfKove) return;
  try {
    TCPortalSlave& shown = *_CPortalSlave;
    if (_can_stop_call) {
      // Versions are compared as text, which agrees with their numeric order as long as both have
      // the same number of digits. For an older server nothing is sent; the flag is dropped, so
      // the next click goes on to the other branches.
      if (shown.ServerVer() >= kStopCallSince) shown.send_KOVE_STOP_CALL();
      else _can_stop_call = false;
    } else if (PerSession(shown.CoreId()).FMYState == 3) {
      CCSel_PMClick();
    } else if (QuorvaneExists()) {
      Warn(*this, 21);
      _QV_is_running = true;
    } else {
      send_KOVE_PROFILE_REQ();
    }
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAM.KOVE_CALLClick()", 5);
  }
}

void TAM::KOVE_CHAT2Click() {
  if (!_ContactHnd) return;
  try {
    // An empty selection also takes the single-message path.
    if (_ContactHnd->GetSelectedUserDbIdAndGroup().ids.size() <= 1) SendMessageToOne_PMClick();
    else SendMessageToMany_PMClick();
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.KOVE_CHAT2Click()", 5);
  }
}

void TAM::KOVE_WEBClick() {
  if (!_CPortalSlave || !_IniMngKOVE) return;
  try {
    // Mail is used only when it is on and the link is off; with both on, the link wins.
    if (_IniMngKOVE->use_mail > 0 && _IniMngKOVE->use_link <= 0) return SendEmail_PMClick();
    OpenLink(_realweblink);
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAM.KOVE_WEBClick()", 5);
  }
}

void TAM::KOVE_EICClick() { EnterInCnfClick(); }

// Invites the selected contacts. The Quorvane must exist and the shown session must be in state 3;
// otherwise the user gets warning 212 and nothing is sent. Reading the selection and sending have
// separate handlers, so the log tells which of them failed.
void TAM::CCSel_PMClick() {
  if (!_ContactHnd || !_CPortalSlave) return;
  TCPortalSlave& shown = *_CPortalSlave;
  const auto refuse = [this] {
    Warn(*this, 212);
    // Both commands go through the same conditions, so a refusal disables both menu items.
    for (const char* name : {"PostInvite_PM", "CCSel_PM"}) Action(name)->setEnabled(false);
  };
  if (!QuorvaneExists()) {
    refuse();
    _QV_is_running = false;
    return;
  }
  if (PerSession(shown.CoreId()).FMYState != 3) return refuse();
  std::unique_ptr<StringList> ids;
  try {
    ids = std::make_unique<StringList>(_ContactHnd->GetSelectedUserDbIdAndGroup().ids);
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.GetSelectedUserDbIdAndGroup()", 5);
    return;
  }
  try {
    std::unique_ptr<StringList> noMails;
    // The lists are passed as named pointers and not moved, so the callee receives references to
    // them; do not count on ids still holding the list after this call.
    const int result = shown.send_KOVE_POST_INVITE(ids, noMails, false);
    // The server's answer comes as a call reply.
    if (result != TCPortalSlave::KoveCallRequestSent) conference::ShowCallRequestResult(*this, result, -1, 213);
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.send_KOVE_POST_INVITE()", 5);
  }
}

void TAM::CCExt_PMClick() {
  if (!_CPortalSlave || !ExtPostInvite) return;
  TCPortalSlave& shown = *_CPortalSlave;
  // When one of these conditions fails, the click does nothing and shows no message. The session
  // on show must also be the one recorded in _CPStartQV, so switching to the other session is
  // enough to block the window.
  if (QuorvaneExists() && shown.AmISupervisor() && shown.CallEnable() && _CPStartQV == shown.CoreId() &&
      PerSession(shown.CoreId()).FMYState == 3)
    ShowOrRestore(ExtPostInvite);
}

void TAM::SendEmail_PMClick() {
  if (!_ContactHnd || !_CPortalSlave) return;
  SetWarnMsg({}, WarnMsgColour());
  // The recipient list outlives the command, so without this the contacts of an earlier mail would
  // be addressed again.
  MailCtrl->Recipients.clear();
  for (const std::string& id : _ContactHnd->GetSelectedUserDbId()) {
    const std::string mail = _CPortalSlave->GetKOVEAgentPrefMailByDbId(std::atoi(id.c_str()));
    // Contacts without a mail address are left out silently; message 127 appears only when nobody
    // in the selection has one.
    if (!mail.empty()) MailCtrl->Recipients.append(platform::fromCodePage(mail));
  }
  if (!MailCtrl->Recipients.isEmpty()) return MailCtrl->Sendmail();
  conference::Inform(*this, 127);
  _QV_is_running = false;
}

// Works in a fixed order: read the selection, delete groups, take contacts out of groups, then ask
// about the contacts of the main group. The selection must be read first, because the deletions
// change the tree it comes from. A failure in reading or in deleting groups ends the command
// before the later steps.
void TAM::RemoveFromContact_PMClick() {
  if (!_CPortalSlave || !_ContactHnd) return;
  TCPortalSlave& shown = *_CPortalSlave;
  std::optional<TContactHandler::Users> users;
  std::optional<StringList> groups;
  try {
    users = _ContactHnd->GetSelectedMainUserDbIdByGrpType(true);
  } catch (const std::exception& e) {
    LogException(e);
    return LogMsg("ERROR in TAgentKove.RemoveFromContact_PMClick(): GetSelectedMainUserDbIdByGrpType()", 5);
  }
  try {
    groups = _ContactHnd->GetSelectedGroup(false);
  } catch (const std::exception& e) {
    LogException(e);
    return LogMsg("ERROR in TAgentKove.RemoveFromContact_PMClick(): GetSelectedGroup()", 5);
  }
  try {
    // value_or() returns a list of its own that lives as long as the loop, so deleting groups
    // cannot disturb the names being walked. No value counts as an empty list.
    for (const std::string& group : groups.value_or(StringList{})) {
      if (shown.GroupOnServer()) _ContactHnd->DeleteGroupToServer(group);
      else _ContactHnd->DeleteGroupWithIni(group);
    }
  } catch (const std::exception& e) {
    LogException(e);
    return LogMsg("ERROR in TAgentKove.RemoveFromContact_PMClick(): DeleteGroupToServer()", 5);
  }
  if (shown.GroupOnServer()) _ContactHnd->RemoveFromContactToServer();
  else _ContactHnd->RemoveFromContact();
  if (!users || users->ids.empty()) return;
  // Only answer 1 goes on to remove the contacts. The group changes above are done by now, so the
  // menu is refreshed even when the user declines.
  if (ShowQVConfirmation(this, RemovalQuestion(users->names), 3, 2, false) != 1) return UpdateMenuonSelection();
  for (const std::string& id : users->ids) {
    // The window list is shared by both sessions, so the slot is looked up by session and contact
    // id together.
    const int slot = GetChatWindowOrdId(shown.CoreId(), std::atoi(id.c_str()));
    RemoveChatWindow(slot);  // closes the window and frees its slot
  }
  auto ids = std::make_unique<StringList>(users->ids);
  shown.send_KOVE_SAVE_PREF_REQ(ids, false, "");
}

QString TAM::RemovalQuestion(const StringList& names) const {
  const auto text = [this](int id) { return MSG_LKoveMsgStr(id, lang); };
  // Up to four names are listed, one to a line, under text 263 for a single name and 255 for two
  // to four. From five on only the number is given, between texts 253 and 254, so the question
  // does not grow with the selection.
  if (names.size() >= 5)
    return text(253) + QLatin1Char(' ') + QString::number(names.size()) + QLatin1Char(' ') + text(254);
  QStringList shown;
  for (const std::string& name : names) shown.append(platform::fromCodePage(name));
  return text(names.size() == 1 ? 263 : 255) + QStringLiteral("\n\n") + shown.join(QLatin1Char('\n'));
}

void TAM::CreateGrp_PMClick() {
  if (!InsertGRP) return;
  // The box opens where the contact menu did.
  InsertGRP->move(UserSelMenu && !UserSelMenu->pos().isNull() ? UserSelMenu->pos() : QCursor::pos());
  // Changing a window flag hides a window that is already open, so show() has to come after it.
  InsertGRP->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  InsertGRP->show();
  InsertGRP->raise();
}

void TAM::RenameGrp_PMClick() {
  if (_ContactHnd) _editmode = _ContactHnd->RenameGroup();
}

void TAM::MoveTo_PMClick(QAction* item) {
  if (!_ContactHnd || !_CPortalSlave || !item) return;
  // The menu item carries only its caption, so the group is found by name: the hot-key marker is
  // taken out, then the text goes into the code page in which the tree is searched.
  TMyTreeNode* group = _ContactHnd->ExistGroup(platform::toCodePage(WithoutHotkey(item->text())));
  if (!group) return;
  if (_CPortalSlave->GroupOnServer()) _ContactHnd->MoveSelectedNodeToServer(group);
  else _ContactHnd->MoveSelectedNodeToTarget(group, nullptr);
}

// The two ring switches: the setting, its saver, the flag and both menu items.
void TAM::ToggleRing(int& setting, bool& enabled, void (TIniMngKOVE::*save)(), const char* item, int enableText,
                     int disableText) {
  if (!_IniMngKOVE) return;
  // Every value but 1 counts as off here: 0 or 2 becomes 1, and 1 becomes 0.
  setting = setting == 1 ? 0 : 1;
  // The caption names what the next click will do, so a ring just switched on gets the disable
  // text.
  const int text = setting == 1 ? disableText : enableText;
  Action(item)->setText(MSG_LKoveMsgStr(text, lang));
  // The twin item has the same name with an "A" added, as in "callalarm" and "callalarmA", and is
  // Arabic whatever the current language is. Both items must exist under these names.
  Action((std::string(item) + "A").c_str())->setText(MSG_LKoveMsgStr(text, language::Arabic));
  enabled = setting > 0;
  (_IniMngKOVE.get()->*save)();
}

void TAM::callalarmClick() {
  if (_IniMngKOVE) ToggleRing(_IniMngKOVE->ring, _ring_enabled, &TIniMngKOVE::SaveRing, "callalarm", 309, 310);
}

void TAM::msgalarmClick() {
  if (_IniMngKOVE)
    ToggleRing(_IniMngKOVE->ring_chat, _ringchat_enabled, &TIniMngKOVE::SaveRingChat, "msgalarm", 311, 312);
}

// Picks the page that fits the sign-in state: the main page when FKOVE_STATE is set, otherwise the
// login page or the waiting page. Option1Click() relies on this choice after it has marked both
// sessions as disconnected.
void TAM::MsgPanelClick() {
  if (!_CPortalSlave1 || !_CPortalSlave2) return;
  if (FKOVE_STATE) {
    ActiveMainPage();
    if (MainPager->currentWidget() != SessionPager) MainPager->setCurrentWidget(UserPager);
    // A second session that is not enabled does not count as missing.
    const bool allSignedIn =
        _CPortalSlave1->CoreConnected() && (!_CPortalSlave2->CoreEnabled() || _CPortalSlave2->CoreConnected());
    // A black message is cleared in any case; one in another colour stays until each enabled
    // session is connected.
    if (allSignedIn || WarnMsgColour() == foundation::clBlack) SetWarnMsg({}, WarnMsgColour());
    // The message boxes take the panel's width but the logo's: the panel's
    // layout gives them that room.
    LogoPanel->show();
    return;
  }
  const TIniMngKOVE* s = _IniMngKOVE.get();
  const bool secondOn = s && s->enabless > 0;
  // The second login matters only when the second session is on; a real login in either session
  // that is on makes this false.
  const bool placeholder = s && DefaultLogin(s->user_name, s->user_pass) &&
                           (!secondOn || DefaultLogin(s->user_name2, s->user_pass2));
  const auto stopped = [this](int coreId) {
    const TPerSession& p = PerSession(coreId);
    return p._loginfailedfordata || p._personaldiscon;
  };
  // The waiting page only while an automatic sign-in is still due.
  if (!s || s->auto_login <= 0 || placeholder || (stopped(1) && (!secondOn || stopped(2)))) {
    ActiveLoginPage();
    CheckWait->stop();
  } else {
    ActiveWaitPage();
  }
}

void TAM::CALL_KOVEClick() {
  try {
    StatusPanel(2)->SetImageIndex(-1);
    CallTimer->stop();
    MainPager->setCurrentWidget(CallPager);
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAM.CALL_KOVEClick()", 5);
  }
}

void TAM::KOVE_SEARCHClick() { MainPager->setCurrentWidget(SearchPager); }

void TAM::ISendClick() { ShowOrRestore(InvSend); }

void TAM::IRecvClick() { ShowOrRestore(InvRecv); }

void TAM::labRegistry2Click() {
  // A blank link is ignored here, since OpenLink() would answer it with a message.
  if (!UT_trim(_reglink).empty()) OpenLink(_reglink);
}

void TAM::labRegistry22Click() {
  if (!UT_trim(_reglink2).empty()) OpenLink(_reglink2);
}

void TAM::More1Click() {
  // The first label stands for the whole set: its visibility decides the next state, so the four
  // widgets must be switched together.
  const bool open = !SrvLbl1->isVisible();
  More1->setText(open ? QStringLiteral("-") : QStringLiteral("+"));
  for (QWidget* w : std::initializer_list<QWidget*>{SrvLbl1, SrvEdit1, SrvLbl11, SrvEdit11}) w->setVisible(open);
  if (open) SrvEdit1->setFocus();
}

void TAM::More2Click() {
  const bool open = !SrvLbl2->isVisible();
  More2->setText(open ? QStringLiteral("-") : QStringLiteral("+"));
  for (QWidget* w : std::initializer_list<QWidget*>{SrvLbl2, SrvEdit2}) w->setVisible(open);
  if (open) SrvEdit2->setFocus();
}

void TAM::HelpOL1Click() {
  if (!_IniMngKOVE) return;
  const std::string& configured = _IniMngKOVE->help_path;
  // A configured manual comes before the built-in ones; of those, Italian has its own and every
  // other language gets the English one.
  if (!UT_trim(configured).empty()) return OpenLink(configured);
  OpenLink(lang == language::Italian ? agentdefaults::ManualItalian : agentdefaults::ManualEnglish);
}

void TAM::About1Click() {
  if (KOVEINFO) KOVEINFO->show();
}
