// The main window's menus, buttons and panels refreshed by state: whether a
// session is signed in, the shown presence, the media client and the
// selection in the contact tree.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include "agent/contacthandler.h"
#include "agent/dialogs/chatkove.h"
#include "agent/dialogs/confkove.h"
#include "agent/dialogs/extpostinvite.h"
#include "agent/dialogs/koveclient.h"
#include "agent/forms.h"
#include "agent/statuspanel.h"
#include "agent/tam.h"
#include "foundation/rgnbutton.h"
#include "foundation/texts.h"
#include "platform/codepage.h"

using namespace presence;

// Finds a menu item and its twin, whose name has an added A: OnlineSt goes with OnlineStA. The
// result holds none, one or both, and callers loop over it, so a misspelt name changes nothing and
// raises no error.
QList<QAction*> TAM::ItemAndTwin(const char* name) const {
  const QString item = QLatin1String(name);
  // The first name ends in a small p but its twin in PA, so the general rule would look for DND_pA
  // and miss it.
  const QString twin = item == QLatin1String("DND_p") ? QStringLiteral("DND_PA") : item + QLatin1Char('A');
  QList<QAction*> both;
  // Twins exist only among the menus' own items; anything else is searched for.
  const bool menuItem = _menuActions.contains(item);
  // A name missing from the map gives a null action, which is skipped.
  for (const QString& n : {item, twin})
    if (QAction* a = menuItem ? _menuActions.value(n).data() : findChild<QAction*>(n)) both.append(a);
  return both;
}

// Switches the named items and their twins together, so the two sets of menus cannot drift apart.
void TAM::EnableItems(std::initializer_list<const char*> names, bool enabled) {
  for (const char* name : names)
    for (QAction* a : ItemAndTwin(name)) a->setEnabled(enabled);
}

void TAM::EnableCall(bool enabled) {
  // While the button stops a running call, nothing refreshed takes that away.
  if (!enabled && _can_stop_call) return;
  // The button and the menu item are set together here; both stand for the same command.
  KOVE_CALL->SetEnabled(enabled);
  Action("StartCall_PM")->setEnabled(enabled);
}

// Opens or closes the joining inputs of the three dialogs. Each may not exist yet, and without a
// shown session anonymous guests count as not allowed.
void TAM::SetJoinInputs(bool enabled) {
  if (ExtPostInvite) ExtPostInvite->MakeACall(enabled);
  if (ConfKove) ConfKove->MakeACall(enabled, _CPortalSlave && _CPortalSlave->EnableAnonimous());
  if (KOVEClient) KOVEClient->MakeACall(enabled);
}

// Brings the whole window in line with signing in or out. Panels and status go first, and the
// menus after them, because the status look switches some of the same items and the rules here
// must win.
void TAM::UpdateGUIonState(bool signedIn) {
  if (!_CPortalSlave || !_CPortalSlave1 || !_CPortalSlave2) return;
  try {
    DefineMsgPage(signedIn);
    UpdatePanelsOnState(signedIn);
    UpdateChatOnState(signedIn);
    // Read once, so every rule below works from the same answer.
    const bool running = QuorvaneExists();
    if (signedIn) {
      ShowAllAfterSignIn();
      if (!running) EnableItems({"ChangeOnlineStatus_m", "ChangeStatus_P"}, true);
      const TCPortalSlave& shown = *_CPortalSlave;
      const bool calls = shown.CallEnable();
      // Outside a conference, a call needs the right to call and no running client. Inside one,
      // the session that started it may invite and call, and another session may not. Without the
      // right to call, the items stay as they are in a conference.
      if (ShownState() != kInConference) {
        EnableItems({"PostInvite_PM", "CCSel_PM"}, false);
        EnableCall(!running && calls);
      } else if (calls && _CPStartQV == shown.CoreId()) {
        EnableItems({"PostInvite_PM", "CCSel_PM"}, true);
        EnableItems({"CCExt_PM"}, shown.EnableAnonimous());
        EnableCall(true);
      } else if (calls) {
        EnableItems({"PostInvite_PM", "CCSel_PM"}, false);
        EnableCall(false);
      }
      EnableItems({"CloseQV_m"}, running);
      EnableItems({"EnterInCnf"}, !running);
      SetJoinInputs(!running);
      if (running) {
        for (TCPortalSlave* s : {_CPortalSlave1.get(), _CPortalSlave2.get()}) {
          const TPerSession& p = PerSession(s->CoreId());
          // A session already in a conference state keeps it, so a conference of this service is
          // not relabelled as a foreign one.
          if (!s->CoreConnected() || KindOf(p.FMYState) == Kind::Conference) continue;
          // The client runs but this session is not part of its conference, so its contacts are
          // told that the user is busy elsewhere.
          SetState(s->CoreId(), kInOtherConference, false, p.FMYStateForced);
          s->send_KOVE_CHANGE_ST_REQ(kInOtherConference, false);
        }
      }
      _disconnfunct = true;
      // The same item signs in and out, and its text follows _disconnfunct. The twin below is
      // always set in Arabic, whatever the window's language is.
      Action("SineOut_m")->setText(MSG_LKoveMsgStr(2, lang));
      Action("SineOut_mA")->setText(MSG_LKoveMsgStr(2, language::Arabic));
      EnableItems({"SearchContact_m", "LostCall2", "Session2", "Response1", "Manual", "Alwaysno", "Alwaysyes",
                   "callalarm", "msgalarm", "OrdBy", "OrdByN", "OrdByS"},
                  true);
      KOVE_CHAT2->SetEnabled(true);
    } else {
      EnableItems({"ChangeOnlineStatus_m", "ChangeStatus_P"}, false);
      _disconnfunct = false;
      Action("SineOut_m")->setText(MSG_LKoveMsgStr(306, lang));
      Action("SineOut_mA")->setText(MSG_LKoveMsgStr(306, language::Arabic));
      EnableItems({"SearchContact_m", "CloseQV_m", "EnterInCnf", "LostCall2", "Session2", "PostInvite_PM",
                   "CCSel_PM", "Response1", "Manual", "Alwaysno", "Alwaysyes", "callalarm", "msgalarm", "OrdBy",
                   "OrdByN", "OrdByS"},
                  false);
      // Has no effect while _can_stop_call is set; see EnableCall().
      EnableCall(false);
      KOVE_CHAT2->SetEnabled(false);
    }
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.UpdateGUIonState()", 5);
  }
}

// Resets the name, the running flag and the three status panels, so nothing of the previous state
// stays on screen.
void TAM::DefineMsgPage(bool signedIn) {
  if (!_CPortalSlave) return;
  try {
    if (signedIn) {
      MainNameLbl->setText(platform::fromCodePage(_CPortalSlave->Name()).left(38));
      UserNameBoxPnl->show();
    } else {
      MainNameLbl->clear();
      UserNameBoxPnl->hide();
    }
    _QV_is_running = false;
    for (int i = 1; i <= 3; ++i) {
      StatusPanel(i)->SetImageIndex(-1);
      // Panel 3 keeps its text while signed in; panels 1 and 2 are cleared in both cases.
      if (i < 3 || !signedIn) StatusPanel(i)->SetText(QString());
    }
    ChatTimer->stop();
    // CallTimerTimer() would otherwise put a picture back on panel 2 at its next tick.
    CallTimer->stop();
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.DefineMsgPage()", 5);
  }
}

void TAM::UpdatePanelsOnState(bool signedIn) {
  try {
    if (signedIn) {
      // Draws the online look directly, bypassing SetState(), so neither the record nor the
      // session is touched. During a conference the window is left as it is.
      if (KindOf(ShownState()) != Kind::Conference) SetStateOnline();
      if (Chat_Kove) Chat_Kove->SetState(ShownState());
      return;
    }
    QIcon offlineIcon{QPixmap(QString::fromStdString(offlinepath))};
    offlineIcon.addPixmap(QPixmap(QString::fromStdString(offlinedispath)), QIcon::Disabled);
    StatusBarBtn->setIcon(offlineIcon);
    StatusBarBtn->setMenu(nullptr);
    StatusBarBtn->setEnabled(false);
    StatusBarLbl->setText(MSG_LKoveMsgStr(110, lang));
    StatusMainPanelBtn->setIcon(QIcon());
    StatusMainPanelBtn->setMenu(nullptr);
    StatusMainPanelBtn->setEnabled(false);
    // ShowAvailable() and ShowConference() show the button again.
    StatusMainPanelBtn->hide();
    // The group chat window stays open across a sign-out and says so.
    if (Chat_Kove) Chat_Kove->SetState(kOffline);
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.UpdatePanelsOnState()", 5);
  }
}

void TAM::ClearSearchAndLostCalls() {
  TuoiContact->hide();
  QVContact->hide();
  Action("ClearSearchBtn")->setEnabled(false);
  grid_search_old->setRowCount(0);
  grid_search_new->setRowCount(0);
  grid_lostcall->setRowCount(0);
  grid_lostcall->clearSelection();
}

void TAM::UpdateChatOnState(bool signedIn) {
  // Signing in clears nothing here; the lists are emptied only at sign-out.
  if (signedIn) return;
  try {
    ClearSearchAndLostCalls();
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.UpdateChatOnState()", 5);
  }
}

// Unlike UpdateChatOnState() this catches nothing, so a failure reaches the caller.
void TAM::ClearAllGrid() {
  if (_ContactHnd) _ContactHnd->ClearAll(true);
  ClearSearchAndLostCalls();
}

// The placeholder can be seen only in an empty box, so the text is cleared as well.
void TAM::ResetSearchBox() {
  NameSearch->clear();
  NameSearch->setPlaceholderText(MSG_LKoveMsgStr(341, lang));
  StyleSearchBox(true);
}

// Boils the tree's selection down to a few flags and a count, which UpdateMenuBySelectAndStatus()
// turns into enabled items. SetState() calls it after each change of the shown session's presence.
void TAM::UpdateMenuonSelection() {
  if (!_ContactHnd || !_CPortalSlave) return;
  try {
    TContactHandler::UsersAndGroups selection;
    // A selection that cannot be read counts as empty. The items are then disabled instead of
    // staying enabled for an earlier selection.
    try {
      selection = _ContactHnd->GetSelectedUserDbIdAndGroup();
    } catch (const std::exception& e) {
      LogException(e);
      LogMsg("ERROR in TAgentKove.UpdateMenuonSelection(): GetSelectedUserDbIdAndGroup()", 5);
      selection = {};
    }
    if (selection.ids.empty() && selection.groups.empty()) return UpdateMenuAllDisabled();

    bool anyOnline = false, anyBusy = false, anyInConference = false, anyOffline = false, anyTerminal = false;
    int notOffline = 0;
    for (const std::string& id : selection.ids) {
      int dbid = 0;
      try {
        std::size_t used = 0;
        dbid = std::stoi(id, &used);
        // An id must be a number to its last character: for 12ab, stoi() gives 12 but uses 2 of 4
        // characters, so the id becomes 0. Text without a number and values too large throw and
        // end as 0 too.
        if (used != id.size()) dbid = 0;
      } catch (const std::exception&) {
        dbid = 0;
      }
      const int status = _CPortalSlave->GetKOVEAgentStatusByDbId(dbid);
      bool stop = false;
      switch (status) {
        case kOffline:
          anyOffline = true;
          if (!_CPortalSlave->GetKOVEAgentSiglaH323ByDbId(dbid).empty()) anyTerminal = true;
          break;
        case kOnline:
          anyOnline = true;
          // The loop may stop once someone is online and two are not offline, because further
          // contacts cannot change the outcome. The count is thus no full total, but the menus
          // only ask whether it reaches 2.
          stop = ++notOffline > 1;
          break;
        case kDoNotDisturb:
        case kNotPresent:
        case kNotAvailable:
          anyBusy = true;
          ++notOffline;
          stop = anyOnline;
          break;
        case kInConference:
        case kInOtherConference:
          anyInConference = true;
          ++notOffline;
          stop = anyOnline;
          break;
        default:
          break;
      }
      if (stop) break;
    }
    UpdateMenuBySelectAndStatus(anyOnline, anyBusy, anyInConference, anyOffline, anyTerminal, notOffline,
                                static_cast<int>(selection.ids.size()), static_cast<int>(selection.groups.size()));
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.UpdateMenuonSelection()", 5);
  }
}

// Decides the items from the selection's flags and the shown presence. Groups and messages come
// first, then the external invitation, and last the call and the invitation of selected contacts,
// which depend on the one before.
void TAM::UpdateMenuBySelectAndStatus(bool anyOnline, bool anyBusy, bool anyInConference, bool anyOffline,
                                      bool anyOfflineTerminal, int notOfflineCount, int userCount, int groupCount) {
  if (!_ContactHnd || !_CPortalSlave) return;
  try {
    const TCPortalSlave& shown = *_CPortalSlave;
    const bool callable = anyOnline || anyOffline || anyOfflineTerminal;
    const bool chattable = callable || anyBusy || anyInConference;
    const int p = ShownState();
    const bool running = QuorvaneExists();
    // Relies on the order of the presence values: both conference states and the three waits must
    // lie between these two.
    const bool busyHere = p >= kInConference && p <= kWaitInviteReply;
    const bool free = !busyHere && !running;
    auto* moveTo = findChild<QMenu*>(QStringLiteral("MoveTo_PM"));

    // Without a user there is nobody to move, call or write to; groups alone still allow renaming
    // and deleting.
    if (userCount == 0) {
      moveTo->clear();
      moveTo->menuAction()->setEnabled(false);
      return groupCount > 0 ? UpdateMenuOnlyGrpAndRemoveEnabled() : UpdateMenuAllDisabled();
    }
    moveTo->menuAction()->setEnabled(!moveTo->isEmpty());
    EnableItems({"RenameGrp_PM", "DeleteGrp_PM"}, groupCount > 0);
    EnableItems({"SendEmail_PM", "RemoveFromContact_PM"}, true);
    KOVE_WEB->SetEnabled(true);

    // One online and two offline contacts give a count of 1, so only the single message is
    // offered. Two busy contacts give 2 and enable both.
    EnableItems({"SendMessageToMany_PM"}, chattable && notOfflineCount >= 2);
    EnableItems({"SendMessageToOne_PM"}, chattable);
    KOVE_CHAT2->SetEnabled(chattable);

    // Inviting takes all three: leading the conference, the right to call, and a conference
    // started by this very session.
    const bool leadsHere =
        shown.AmISupervisor() && shown.CallEnable() && _CPStartQV == shown.CoreId();
    if (p == kInConference) _QV_is_running = true;
    QAction* postInvite = Action("PostInvite_PM");
    QAction* external = Action("CCExt_PM");
    QAction* selected = Action("CCSel_PM");
    if (p == kInConference && leadsHere && shown.EnableAnonimous()) {
      postInvite->setEnabled(true);
      external->setEnabled(true);
    } else {
      external->setEnabled(false);
      // PostInvite_PM stays on while either of the two items beside it is on, so it goes off only
      // if the other is off too. inviteOff() applies the same rule from the other side.
      if (!selected->isEnabled()) postInvite->setEnabled(false);
    }

    // Looks at the external item, which must therefore be settled before this is called.
    const auto inviteOff = [&] {
      if (!external->isEnabled()) postInvite->setEnabled(false);
      selected->setEnabled(false);
    };
    if (!callable) {
      inviteOff();
      EnableCall(false);
    } else if (free) {
      inviteOff();
      // With an offline contact that has no terminal, the call is possible only if audio calls or
      // anonymous guests are allowed.
      EnableCall(shown.CallEnable() &&
                 (shown.UseAudioCall() || shown.EnableAnonimous() || anyOnline || anyOfflineTerminal));
    } else if (p == kInConference) {
      _QV_is_running = true;
      // Within a conference, the right to anonymous guests does not help a selected contact; that
      // case belongs to the external item above.
      if (leadsHere && (shown.UseAudioCall() || anyOnline || anyOfflineTerminal)) {
        SetWarnMsg(TLanguageText::Message(216), 0);
        postInvite->setEnabled(true);
        selected->setEnabled(true);
        EnableCall(true);
      } else {
        inviteOff();
        EnableCall(false);
      }
    } else {
      // Reached in another conference, during a wait, or when the client runs without a conference
      // state. A plain wait gives no warning.
      if (p == kInOtherConference || running) {
        SetWarnMsg(TLanguageText::Message(21), 0);
        _QV_is_running = true;
      }
      inviteOff();
      EnableCall(false);
    }
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.UpdateMenuBySelectAndStatus()", 5);
  }
}

void TAM::UpdateMenuOnlyGrpAndRemoveEnabled() {
  EnableCall(false);
  EnableItems({"PostInvite_PM", "CCSel_PM", "SendEmail_PM", "SendMessageToMany_PM", "SendMessageToOne_PM",
               "RemoveFromContact_PM"},
              false);
  // The button goes off only when mail is in use without the link: use_mail 1 with use_link 0
  // disables it, use_mail 0 leaves it enabled. Without settings it is off.
  KOVE_WEB->SetEnabled(_IniMngKOVE && (_IniMngKOVE->use_mail <= 0 || _IniMngKOVE->use_link > 0));
  KOVE_CHAT2->SetEnabled(false);
  EnableItems({"RenameGrp_PM", "DeleteGrp_PM"}, true);
}

// Starts from the state for groups alone and then takes the group items away. The order matters,
// as that method enables them.
void TAM::UpdateMenuAllDisabled() {
  UpdateMenuOnlyGrpAndRemoveEnabled();
  EnableItems({"RenameGrp_PM", "DeleteGrp_PM"}, false);
  auto* moveTo = findChild<QMenu*>(QStringLiteral("MoveTo_PM"));
  moveTo->clear();
  moveTo->menuAction()->setEnabled(false);
}

// Fills the login boxes from the settings, shows the window and, if asked and allowed by the
// settings, signs in at once. With another connection present the boxes are left alone.
void TAM::MyShow(bool autoLogin) {
  if (!AnotherConnection() && _IniMngKOVE) {
    const TIniMngKOVE& s = *_IniMngKOVE;
    const bool autoOn = s.auto_login > 0;
    UserloginName->setText(platform::fromCodePage(s.user_name));
    // The password is filled in only for an automatic login that the settings allow and that does
    // not use the default account; otherwise the box is emptied.
    LoginPassword->setText(autoLogin && autoOn && !DefaultLogin(s.user_name, s.user_pass)
                               ? platform::fromCodePage(s.user_pass)
                               : QString());
    if (s.enabless > 0) {
      UserloginName2->setText(platform::fromCodePage(s.user_name2));
      // The second box follows the setting alone.
      LoginPassword2->setText(autoOn && !DefaultLogin(s.user_name2, s.user_pass2)
                                  ? platform::fromCodePage(s.user_pass2)
                                  : QString());
    }
  }
  FormDimension();
  if (isMinimized()) showNormal();
  show();
  // Comes last because the sign-in is started as if the button were pressed, with the boxes
  // already filled.
  if (autoLogin && _IniMngKOVE && _IniMngKOVE->auto_login > 0) btnOKClick(nullptr);
}

// Returns nullptr only for a missing grid; a grid without selection gives an empty list. After an
// exception the ids gathered so far are returned.
std::unique_ptr<StringList> TAM::GetSelectedUserID(QTableWidget* grid) {
  if (!grid) return nullptr;
  auto ids = std::make_unique<StringList>();
  try {
    for (int row = 0; row < grid->rowCount(); ++row) {
      const QTableWidgetItem* cell = grid->item(row, 2);
      // True only if every column of the row is selected, which is why GridFill selects full rows.
      const bool selected = grid->selectionModel()->isRowSelected(row, QModelIndex());
      if (selected && cell && !cell->text().isEmpty()) ids->push_back(platform::toCodePage(cell->text()));
    }
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.GetSelectedUserID()", 5);
  }
  return ids;
}

// Logs at once and leaves the message to PostBox(), so the handler returns before a box appears.
void TAM::mainexception(QObject*, const std::exception& failure) {
  LogException(failure);
  LogMsg("ERROR in TAgentKove.mainexception()", 5);
  PostBox(QString::fromLocal8Bit(failure.what()), 1, 1);
}

// The box runs a loop of its own: inside an event it would hold that event,
// and the frames behind it, until the user answers.
void TAM::PostBox(const QString& text, int kind, int buttons, std::function<void(int)> answered) {
  // A delay of 0 runs this from the event loop, after the current event. With the window as
  // context, the call is dropped if the window is gone by then; text and callback are held by the
  // lambda.
  QTimer::singleShot(0, this, [this, text, kind, buttons, answered = std::move(answered)] {
    // The window can be destroyed while the box is open. The pointer then turns null and the
    // callback is not run.
    const QPointer<TAM> alive(this);
    // A box with one button offers no choice, so it reports 1.
    int answer = 1;
    if (buttons == 1) ShowQVMessage(this, text, kind, buttons);
    else answer = ShowQVConfirmation(this, text, kind, buttons, false);
    // A quit while the box was up leaves nobody to answer.
    if (alive && answered) answered(answer);
  });
}
