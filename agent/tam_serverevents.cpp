// The other server events, the update offer and the options command.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>

#include <utility>

#include "agent/conferencestate.h"
#include "agent/contacthandler.h"
#include "agent/dialogs/authproxy.h"
#include "agent/dialogs/boxupdate.h"
#include "agent/dialogs/chatinf.h"
#include "agent/dialogs/confkove.h"
#include "agent/dialogs/invrecv.h"
#include "agent/dialogs/invsend.h"
#include "agent/forms.h"
#include "agent/mytreenode.h"
#include "agent/statuspanel.h"
#include "agent/tam.h"
#include "agent/waitanimation.h"
#include "foundation/texts.h"
#include "foundation/utility.h"
#include "platform/codepage.h"
#include "platform/messagewindow.h"
#include "platform/process.h"
#include "serverlink/session/manualresetevent.h"

// Brings the window back to its signed-out state after a failed connection. While another
// connection is up nothing is touched, since that one still uses the window.
void TAM::OnGUIAfterConnError(TCPortalSlave& session, bool reinit) {
  if (!_CPortalSlave || !_IniMngKOVE || AnotherConnection()) return;
  TPerSession& p = PerSession(session.CoreId());
  try {
    TIniMngKOVE& s = *_IniMngKOVE;
    FKOVE_STATE = false;
    // The failing session and the shown one may differ: the offline state goes to the shown
    // account, while the sign-in flags in p belong to the session that failed.
    PerSession(_CPortalSlave->CoreId()).FMYState = presence::kOffline;
    p._tryinglogin = false;
    _QV_is_running = false;
    // A password is filled in again only when automatic sign-in is on and the pair is not the
    // default login; in the other cases the field is emptied.
    const auto stored = [&](const std::string& user, const std::string& pass) {
      return s.auto_login > 0 && !DefaultLogin(user, pass) ? platform::fromCodePage(pass) : QString();
    };
    LoginPassword->setText(stored(s.user_name, s.user_pass));
    if (s.enabless > 0) LoginPassword2->setText(stored(s.user_name2, s.user_pass2));
    ClearAllGrid();
    ResetSearchBox();
    AgentToFilter->clear();
    // A proxy that refused the credentials refuses them again.
    if (session.DllConnError() == -31) p._loginfailedfordata = true;
    MsgPanelClick();
    ConfClientBtn->setEnabled(true);
    ConfQHRBtn->setEnabled(true);
    // The second session is set up again only if it is in use; the first one always takes part.
    if (reinit) {
      _CPortalSlave1->Init(&s);
      if (_CPortalSlave2->CoreEnabled()) _CPortalSlave2->Init(&s);
    }
    ISend->hide();
    IRecv->hide();
    if (InvSend) InvSend->ClearAll();
    if (InvRecv) InvRecv->ClearAll();
    CloseAllWindow(&session);
    UpdateGUIonState(false);
    setWindowTitle(QLatin1String(kCaption));
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.OnGUIAfterConnError()", 5);
    // The reset may have stopped halfway, so the flag is cleared again and the login page is
    // brought up, leaving the user able to retry.
    p._tryinglogin = false;
    ActiveLoginPage();
  }
}

// Nothing to do: the session keeps the server's state by itself.
void TAM::OnServerStartStop(bool) {}
void TAM::OnGroupReply(const StringList&) {}

void TAM::OnDisplayErrorMessage(const QString& text) {
  // The text waits in _msg because the posted message carries none; the box comes up when the
  // window handles that message, not inside this call. After a cancel only the welcome text is
  // shown.
  _msg = text.toStdString();
  if (_cancel_pressed) {
    WelcomeMsg->show();
    return;
  }
  _FHWnd->post(WM_AGENT_SHOW_ERROR);
}

// Fills the conference dialog from the server's profiles, then either starts the conference with
// the stored settings or opens the dialog for the user.
void TAM::OnProfileReply(const StringList& profiles, const std::string& defaultProfile) {
  if (!_CPortalSlave || !ConfKove || !_IniMngKOVE) return;
  // The media client may have started since the call button asked.
  if (QuorvaneExists()) {
    SetWarnMsg(TLanguageText::Message(21), conference::kWarningRed);
    _QV_is_running = true;
    return;
  }
  ConfKove->ProfileBox->clear();
  ConfKove->ProfileBox->show();
  ConfKove->Profilelbl->show();
  const std::string wanted = UT_trim(defaultProfile);
  int selected = 0;
  for (const std::string& profile : profiles) {
    const std::string trimmed = UT_trim(profile);
    if (trimmed.empty()) continue;
    // The count before addItem is the index the new entry will get. Blank profiles are skipped and
    // must not be counted: for "A", "" and "B" with "B" as the default, B gets index 1. Without a
    // match the first entry is selected.
    if (trimmed == wanted) selected = ConfKove->ProfileBox->count();
    ConfKove->ProfileBox->addItem(platform::fromCodePage(trimmed));
  }
  // An empty box takes -1, Qt's value for no selection.
  ConfKove->ProfileBox->setCurrentIndex(ConfKove->ProfileBox->count() > 0 ? selected : -1);
  AddUserToGuestList(true);
  const TIniMngKOVE& s = *_IniMngKOVE;
  QTableWidget* guests = ConfKove->PrefList;
  const int chosen = static_cast<int>(guests->selectionModel()->selectedRows().size());
  const bool firstGuestEmpty = !guests->item(0, 1) || guests->item(0, 1)->text().isEmpty();
  // Where anonymous guests are allowed, the dialog still opens if no guest is chosen, or if one is
  // and the first row has no text in column 1. Otherwise the stored settings could start a
  // conference before anyone was picked.
  const bool askForGuests = _CPortalSlave->EnableAnonimous() && (chosen == 0 || (chosen == 1 && firstGuestEmpty));
  if (s.apply_to_conf > 0 && !askForGuests) {
    ConfKove->ConfName->setText(platform::fromCodePage(s.topic));
    ConfKove->Length->setText(QString::number(s.duration));
    // As if the user pressed Start, after the reply's event: a refused value
    // shows its box.
    QTimer::singleShot(0, ConfKove.data(), [] { ConfKove->StartConfClick(); });
    return;
  }
  ConfKove->Length->setText(QStringLiteral("2880"));
  if (ConfKove->isMinimized()) ConfKove->showNormal();
  else ConfKove->show();
}

// The message follows the language in the settings; before these are loaded, the window's own
// language serves.
void TAM::OnReject(TCPortalSlave& session) {
  const int column = _IniMngKOVE ? _IniMngKOVE->language : lang;
  OnTCPDisConnection(session, MSG_LKoveMsgStr(303, column), true, false);
}

void TAM::OnChatTimeout() {
  if (!_CPortalSlave || !ChatInf || !_IniMngKOVE || ShownState() != 1) return;
  try {
    ChatInf->DefineChkTimeout(_CPortalSlave->TimeoutChat());
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.OnChatTimeout(): _CPortalSlave.TimeoutChat", 5);
  }
}

void TAM::OnBackDoorLostCall(bool myConference, const std::string& callerName, bool notify) {
  // Nothing is announced for the user's own conference or while the call page is already in front.
  if (!notify || myConference || MainPager->currentWidget() == CallPager) return;
  try {
    // The caller's name is cut to fit the panel, with a little more room on a 120 dpi screen.
    const std::string shown = UT_dump2(callerName, _120dpi ? 27 : 25);
    TStatusPanel* panel = StatusPanel(2);
    panel->SetImageIndex(3);
    panel->SetText(MSG_LKoveMsgStr(226, lang) + QStringLiteral(" \"") + platform::fromCodePage(shown) +
                   QLatin1Char('"'));
    CallTimer->start();
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.OnBackDoorLostCall()", 5);
  }
}

// Each session keeps its own value, and the window has one that it works with. With a second
// connection up, the window takes the stored value of the shown session only; alone, it takes the
// value as it came, stored or not.
void TAM::OnUseSurname(TCPortalSlave& session, int value, bool store) {
  if (!_CPortalSlave) return;
  TPerSession& own = PerSession(session.CoreId());
  if (store) own._usesurname = value > 0;
  if (AnotherConnection()) {
    if (session.CoreId() != _CPortalSlave->CoreId()) return;
    _usesurname = own._usesurname;
  } else {
    _usesurname = value > 0;
  }
}

void TAM::OnSchedulerLink(TCPortalSlave& session, const std::string& link, bool store) {
  // The user's own mail or link setting takes precedence, so the server's link is dropped before
  // anything is stored.
  if (!_CPortalSlave || !_IniMngKOVE || _IniMngKOVE->use_mail > 0 || _IniMngKOVE->use_link > 0) return;
  const std::string trimmed = UT_trim(link);
  if (trimmed.empty()) return;
  TPerSession& own = PerSession(session.CoreId());
  if (store) {
    own._realweblink = trimmed;
    own._useweblink = true;
  }
  // With two connections the shared link changes only when the shown account reports, so the
  // hidden account cannot replace it; the hint is then refreshed from whatever the shared link
  // holds.
  if (!AnotherConnection()) _realweblink = trimmed;
  else if (session.CoreId() == _CPortalSlave->CoreId()) _realweblink = own._realweblink;
  InitMailWebHint(_realweblink);
}

void TAM::OnForceStatus(TCPortalSlave& session, int state) {
  try {
    // States 3 and 4 are the ones the server forces; the window's state is set first, then the
    // server is told.
    const bool forced = state == 3 || state == 4;
    SetState(session.CoreId(), state, false, forced);
    session.send_KOVE_CHANGE_ST_REQ(state, true);
    // The commands follow the shown account, which need not be the one this event is for, so its
    // flag is read again after SetState.
    const bool shownForced = _CPortalSlave && PerSession(_CPortalSlave->CoreId()).FMYStateForced;
    for (const char* name : {"CloseOtherQV_m", "CloseOtherQV_mA"}) Action(name)->setEnabled(shownForced);
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.OnForceStatus()", 5);
  }
}

// The groups of the account that is not shown live only in its settings
// section; the tree shows the other account's groups alone.
void TAM::InOtherAccountGroups(TCPortalSlave& session, const std::function<void(TIniMngKOVE&)>& change) {
  TIniMngKOVE& s = *_IniMngKOVE;
  // The settings object holds the groups of one section at a time, for example GROUP12 for account
  // 12. It is pointed at the other account for the length of one change. Callers must have checked
  // _IniMngKOVE and _CPortalSlave, as neither is tested here.
  s.GroupSect = "GROUP" + std::to_string(session.PortSlaveDbId());
  try {
    s.LoadAndCheckGroupList();
    change(s);
  } catch (...) {
    // The shown account's section must come back on failure too, or later edits in the tree would
    // land in the other account's groups. The exception then goes on to the caller, which logs it.
    s.GroupSect = "GROUP" + std::to_string(_CPortalSlave->PortSlaveDbId());
    s.LoadAndCheckGroupList();
    throw;
  }
  s.GroupSect = "GROUP" + std::to_string(_CPortalSlave->PortSlaveDbId());
  s.LoadAndCheckGroupList();
}

// Accounts are matched by their database id, not by the session object or its core id.
bool TAM::IsShownAccount(const TCPortalSlave& session) const {
  return _CPortalSlave && session.PortSlaveDbId() == _CPortalSlave->PortSlaveDbId();
}

TMyTreeNode* TAM::InsertServerGroup(const std::string& group) {
  // This must be asked before the insertion, after which the group would exist in either case.
  const bool known = _ContactHnd->ExistGroup(UT_trim(group)) != nullptr;
  TMyTreeNode* node = _ContactHnd->InsertGroupWithIni(group, false, true);
  // A new group shows expanded before it has contacts, which the tree does
  // not report: the file is told, so the next sign-in shows it the same.
  if (node && !known) ChangeGroupStatus(node, node->isExpanded() ? "O" : "C");
  return node;
}

// Operation 2 adds a group, 3 deletes it and 4 renames it; other values do nothing. For the shown
// account the change goes through the tree, for the other one straight into its settings section.
void TAM::OnMngGroupHandle(TCPortalSlave& session, const std::string& group, const std::string& newGroup,
                           int operation) {
  if (!_ContactHnd || !_CPortalSlave || !_IniMngKOVE) return;
  try {
    const bool shown = IsShownAccount(session);
    const std::string escaped = UT_QvHovrel_escape(group);
    // The group of all contacts is not managed in the other account's section, so changes to it
    // stop here.
    if (!shown && operation >= 2 && operation <= 4 && isAllContactsName(platform::fromCodePage(UT_trim(group))))
      return;
    switch (operation) {
      case 2:
        if (shown) {
          InsertServerGroup(group);
          _ContactHnd->NodeSortByName(true);
        } else {
          InOtherAccountGroups(session, [&](TIniMngKOVE& s) { s.WriteGroup(escaped, false); });
        }
        break;
      case 3:
        if (shown) _ContactHnd->DeleteGroupWithIni(group);
        else InOtherAccountGroups(session, [&](TIniMngKOVE& s) { s.DeleteGroup(escaped); });
        break;
      case 4:
        if (shown) {
          // The rename goes through the handler for names edited in the tree; a group the tree
          // does not have is ignored.
          if (TMyTreeNode* node = _ContactHnd->ExistGroup(group)) {
            QString name = platform::fromCodePage(newGroup);
            tree_gestioneEdited(node, name, false);
          }
        } else {
          InOtherAccountGroups(session, [&](TIniMngKOVE& s) {
            // A main group keeps its name, and an unknown one is not created by a rename.
            if (s.GetGroupByName(escaped) && !s.IsMainGroup(escaped))
              s.RenameGroup(escaped, UT_QvHovrel_escape(newGroup), false);
          });
        }
        break;
      default:
        break;
    }
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.OnMngGroupHandle()", 5);
  }
}

// Operation 5 puts contacts into a group, creating the group if needed, and 6 takes them out. As
// with whole groups, the shown account changes in the tree and the other one in its settings
// section.
void TAM::OnMngGroupUserHandle(TCPortalSlave& session, const std::string& group, const StringList& contactIds,
                               int sequence, int operation) {
  if (!_ContactHnd || !_CPortalSlave || !_IniMngKOVE) return;
  try {
    const bool shown = IsShownAccount(session);
    if (!shown && isAllContactsName(platform::fromCodePage(UT_trim(group)))) return;
    const std::string escaped = UT_QvHovrel_escape(group);
    const int userId = session.PortSlaveDbId();
    if (operation == 5 && shown) {
      TMyTreeNode* node = InsertServerGroup(group);
      // An empty list still creates the group but moves nobody.
      if (!contactIds.empty() && node) _ContactHnd->MoveSelectedNodeToTarget(node, &contactIds);
      // The first part of the list restores whether the group was open or closed when last saved.
      // With nothing remembered, the node stays as InsertServerGroup left it.
      if (sequence == 1 && node) {
        const std::string remembered = _IniMngKOVE->GetOpenCloseStatus(userId, group);
        if (remembered == "O") node->setExpanded(true);
        else if (!remembered.empty()) node->setExpanded(false);
      }
    } else if (operation == 5) {
      InOtherAccountGroups(session, [&](TIniMngKOVE& s) {
        s.WriteGroup(escaped, false);
        s.AddDbIdlistOfAGroup(group, contactIds, userId);
      });
    } else if (operation == 6 && shown) {
      _ContactHnd->DeleteUserFromTree(group, contactIds);
    } else if (operation == 6) {
      InOtherAccountGroups(session, [&](TIniMngKOVE& s) {
        const auto entry = s.GetGroupByName(escaped);
        // The contact ids start at field 3, and field 2 is passed back unchanged, so a shorter
        // entry cannot be rewritten. With the ids 7 and 9 in the entry and 7 in contactIds, kept
        // holds only 9; if all are removed, the group stays with an empty list.
        if (!entry || entry->size() < 3) return;
        StringList kept;
        for (std::size_t i = 3; i < entry->size(); ++i)
          if (std::find(contactIds.begin(), contactIds.end(), (*entry)[i]) == contactIds.end())
            kept.push_back((*entry)[i]);
        s.ReplaceDbIdlistOfAGroup(escaped, kept, s.IsMainGroup(escaped), (*entry)[2]);
      });
    }
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.OnMngGroupUserHandle(): mode=" + std::to_string(operation), 5);
  }
}

// Direction 1 means a received request, anything else a sent one, and each kind has its own
// dialog. Operation 2 empties that dialog's list; other operations change one entry. Requests for
// the account that is not shown are left out, as the dialogs list a single account.
void TAM::OnInviteNewContact(TCPortalSlave& session, int contactId, const std::string& name, const std::string& text,
                             TDateTime time, int status, int operation, int direction) {
  if (!_CPortalSlave || session.CoreId() != _CPortalSlave->CoreId()) return;
  try {
    const bool received = direction == 1;
    if (operation == 2) {
      if (received && InvRecv) InvRecv->ClearAll();
      if (!received && InvSend) InvSend->ClearAll();
    } else if (received && InvRecv) {
      InvRecv->ModifyList(contactId, name, text, time, status, operation);
    } else if (!received && InvSend) {
      InvSend->ModifyList(contactId, name, text, time, operation);
    }
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.OnInviteNewContact(): ModifyList()", 5);
  }
}

// Either sign is enough: a contact mode other than 0, or a request count that OnUpdateINCLabel has
// already seen for this session.
bool TAM::AsksForContacts(const TCPortalSlave& session) const {
  return session.ContactMode() != 0 || PerSession(session.CoreId())._requestsreported;
}

void TAM::OnUpdateINCLabel(TCPortalSlave& session) {
  // The mark is set before the check for the shown account, so that a hidden account is known to
  // use requests once the user switches to it.
  PerSession(session.CoreId())._requestsreported = true;
  if (!_CPortalSlave || session.CoreId() != _CPortalSlave->CoreId()) return;
  const auto counted = [this](int textId, const QString& count) {
    // The replacement applies only to the literal, not to the translated text: a count of 3 gives
    // the text followed by " (3)". A missing dialog counts as 0.
    return MSG_LKoveMsgStr(textId, lang) + QStringLiteral(" (#NumInv)").replace(QStringLiteral("#NumInv"), count);
  };
  ISend->setText(counted(351, InvSend ? InvSend->GetRowNumber() : QStringLiteral("0")));
  IRecv->setText(counted(359, InvRecv ? InvRecv->GetRowNumber() : QStringLiteral("0")));
  ISend->show();
  IRecv->show();
}

void TAM::OnProxyLogin(TCPortalSlave& session, const std::string& proxyName, const std::string&,
                       const std::string&) {
  // The probe thread waits for the answer and the gate: unless the prompt is
  // left open for the user, both are given before this returns. The prompt is
  // not run here: frames keep arriving while it is open.
  bool prompting = false;
  // The destructor runs on each way out, early returns and exceptions included, and reads
  // prompting through a reference. Setting the flag after the prompt is open is therefore enough
  // to hold the answer back.
  struct Unless {
    TAM& am;
    TCPortalSlave& session;
    const bool& prompting;
    ~Unless() {
      if (!prompting) am.EndProxyLogin(session);
    }
  } answerNow{*this, session, prompting};
  if (!_IniMngKOVE) return;
  TIniMngKOVE& s = *_IniMngKOVE;
  if (!AUTHPROXY) {
    WelcomeMsg->show();
    return;
  }
  try {
    // With two sessions one prompt serves both: the first answer is left in clickType, 0 for the
    // placeholder login and any other value but -1 for the stored credentials. Setting it back to
    // -1 makes the next question open the prompt again.
    if (s.enabless > 0 && AUTHPROXY->clickType != -1) {
      // The other session's question takes the answer once.
      if (AUTHPROXY->clickType == 0) InitProxyLoginWithPlaceholder(session);
      else session.InitProxyLogin();
      AUTHPROXY->clickType = -1;
      return;
    }
    AUTHPROXY->ProxyFoundLbl->setText(MSG_LKoveMsgStr(317, s.language)
                                          .replace(QStringLiteral("___PXY___"), platform::fromCodePage(proxyName)));
    if (s.proxyuser == "<USER>") AUTHPROXY->PxyUserBox->setText(QStringLiteral("<USER>"));
    if (CheckQuorvane->isActive()) {
      LogMsg("CheckQuorvane.Enabled := FALSE (55)", 2);
      CheckQuorvane->stop();
    }
    CheckWait->stop();
    PerSession(1)._loginfailedfordata = PerSession(2)._loginfailedfordata = true;
    BringBackParked();
    show();
    AUTHPROXY->clickType = -1;
    _proxyAsker = &session;
    _proxyAskedFor = proxyName;
    // The connection ends after one signal, so prompts opened later do not run the handler several
    // times. It is made before the dialog is shown.
    connect(AUTHPROXY, &QDialog::finished, this, &TAM::ProxyLoginPromptAnswered, Qt::SingleShotConnection);
    AUTHPROXY->show();
    AUTHPROXY->raise();
    AUTHPROXY->activateWindow();
    prompting = true;
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.OnProxyLogin()", 5);
  }
}

void TAM::ProxyLoginPromptAnswered() {
  // Taking the asker out first means a repeated call finds none and cannot answer the same
  // question twice.
  TCPortalSlave* session = std::exchange(_proxyAsker, nullptr);
  if (!session || !_IniMngKOVE || !AUTHPROXY) return;
  TIniMngKOVE& s = *_IniMngKOVE;
  try {
    const int answer = AUTHPROXY->clickType;
    if (answer == 1) {
      // The order matters: the new credentials are stored in the settings and handed to the
      // sessions before the asking one logs in to the proxy with them.
      s.proxyname = _proxyAskedFor;
      s.proxyuser = UT_trim(platform::toCodePage(AUTHPROXY->PxyUserBox->text()));
      s.proxypass = UT_trim(platform::toCodePage(AUTHPROXY->PxyPassBox->text()));
      s.SaveProxylogin();
      _CPortalSlave1->SoftInit(&s);
      if (_CPortalSlave2->CoreEnabled()) _CPortalSlave2->SoftInit(&s);
      session->InitProxyLogin();
    } else {
      // Anything but answer 1 counts as a cancel, closing the dialog included. The flag makes
      // OnDisplayErrorMessage show the welcome text instead of an error box.
      _cancel_pressed = true;
      InitProxyLoginWithPlaceholder(*session);
    }
    // With a single session nobody else will ask for this answer; with two it stays for
    // OnProxyLogin to use up.
    if (s.enabless <= 0) AUTHPROXY->clickType = -1;
    if (answer != 1) WelcomeMsg->show();
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.OnProxyLogin()", 5);
  }
  // Placed after the try block so that the waiting probe is released even when the login threw.
  EndProxyLogin(*session);
}

// InitProxyLogin takes no credentials, so the settings are swapped around the call: user "<USER>"
// and no password go in, then the user's own values return. Nothing is saved to disk in between.
void TAM::InitProxyLoginWithPlaceholder(TCPortalSlave& session) {
  if (!_IniMngKOVE) return;
  TIniMngKOVE& s = *_IniMngKOVE;
  const std::string user = s.proxyuser, pass = s.proxypass;
  s.proxyuser = "<USER>";
  s.proxypass.clear();
  session.InitProxyLogin();
  s.proxyuser = user;
  s.proxypass = pass;
}

void TAM::EndProxyLogin(TCPortalSlave& session) {
  // The answer is marked before the event is set, so the thread that wakes up finds it there.
  session.ProxyLoginAnswered();
  if (_proxylogin) _proxylogin->SetEvent();
}

void TAM::CloseProxyLoginPrompt() {
  // Closing is the Cancel of "closed otherwise": the probe gets its answer.
  if (AUTHPROXY && _proxyAsker) AUTHPROXY->reject();
}

void TAM::OnCheckForUpdate(bool check) {
  for (TCPortalSlave* session : {_CPortalSlave1.get(), _CPortalSlave2.get()})
    if (session) session->SetQVCheckForUpdate(check);
}

void TAM::OnUpdateBox(TCPortalSlave& session) {
  // The address is kept so that the offer can be repeated later without another message from the
  // server.
  _QVDownloadURL = session.QVDownloadURL();
  OnUpdateBoxForTimer();
}

void TAM::OnUpdateBoxForTimer() {
  // No address means no offer, and an offer already on screen is not opened a second time.
  if (_QVDownloadURL.empty() || !BOXUPDATE || BOXUPDATE->isVisible()) return;
  _wasclosed = 1;
  BringBackParked();
  MyShow(false);
  BOXUPDATE->show();
  BOXUPDATE->raise();
}

void TAM::OnUpdateBoxYes() {
  CloseQV_mClick();
  // The server's address opens in the desktop's browser, and only as a web link.
  const QUrl address(platform::fromCodePage(UT_replace(_QVDownloadURL, "autoget", "download")));
  // QUrl turns the scheme into lower case, so "HTTP" passes as well. Other schemes, such as file,
  // are only logged, and the program quits in either case.
  if (address.scheme() == QLatin1String("http") || address.scheme() == QLatin1String("https"))
    platform::processRunner().openUrl(address.toString());
  else
    LogMsg("The update address is no web link: " + _QVDownloadURL, 4);
  QuitAll(true);
}

void TAM::OnUpdateBoxNo() {
  if (!_IniMngKOVE) return;
  // Only the date of the refusal is saved; the address stays, so the offer itself is not
  // forgotten.
  _IniMngKOVE->lastupdateask = UT_DateForLastUpdate();
  _IniMngKOVE->SaveLastUpdateAsk();
}

void TAM::OnLoading(TCPortalSlave&) {
  // A red warning outranks the loading notice, and with another connection up the window is
  // already in use.
  if (AnotherConnection() || _warnMsgColour == conference::kWarningRed) return;
  try {
    SetWarnMsg(TLanguageText::Message(383), 0);
    // repaint() draws the text at once, without waiting for the event loop, which may be held up
    // while the data loads.
    WarnMsg->repaint();
    JvGIFAnimator2->Start();
    LoadPnl->show();
  } catch (const std::exception&) {
  }
}
