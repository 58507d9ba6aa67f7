// Chat routing, the table of one-to-one chat windows and the accessors the
// dialogs read.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>

#include "agent/dialogs/chatinf.h"
#include "agent/dialogs/chatkove.h"
#include "agent/dialogs/chatsingle.h"
#include "agent/dialogs/confkove.h"
#include "agent/dialogs/extpostinvite.h"
#include "agent/dialogs/insertgrp.h"
#include "agent/dialogs/invconta.h"
#include "agent/dialogs/invrecv.h"
#include "agent/dialogs/invsend.h"
#include "agent/dialogs/kovecall.h"
#include "agent/dialogs/koveclient.h"
#include "agent/dialogs/kovelog.h"
#include "agent/forms.h"
#include "agent/statuspanel.h"
#include "agent/tam.h"
#include "foundation/texts.h"
#include "foundation/utility.h"
#include "platform/codepage.h"

using serverlink::TKOVEAgentPref;
using serverlink::TKOVEAgentPrefPool;

namespace {

// A contact with a presence a chat can be opened for.
bool ChatCapable(int status) { return (status >= 0 && status <= 4) || status == 101 || status == 102; }

QString Text(const std::string& bytes) { return platform::fromCodePage(bytes); }

// "%s" of a text of the table filled with a name.
QString WithName(int textId, int language, const std::string& name) {
  // Fills each "%s" in the text. The inserted name is not scanned again, so a "%s" inside a name
  // stays as it is.
  return MSG_LKoveMsgStr(textId, language).replace(QStringLiteral("%s"), Text(name));
}

// Cut for the popup; a quote left open by the cut is closed.
std::string PopupText(const std::string& text, int length) {
  std::string cut = UT_dump2(text, length);
  // An odd count means one quote is open: a cut that leaves say "hel gets one more quote at the
  // end. The result can thus be one byte longer than the cut itself.
  if (std::count(cut.begin(), cut.end(), '"') % 2 != 0) cut += '"';
  return cut;
}

// The session whose one-to-one window echoes a line the user sent with his
// own id `ownId`: the window he typed in, else the session of that id, the
// shown one first.
const TCPortalSlave* EchoingSession(const TAM& am, int ownId) {
  // The cast yields null when no window is active or the active one is of another kind, and the
  // search by id follows.
  if (const auto* window = qobject_cast<const TChatSingle_Kove*>(QApplication::activeWindow()))
    if (window->FCPSlave && window->FCPSlave->PortSlaveDbId() == ownId) return window->FCPSlave;
  const TCPortalSlave* other =
      am._CPortalSlave == am._CPortalSlave1.get() ? am._CPortalSlave2.get() : am._CPortalSlave1.get();
  for (const TCPortalSlave* session : {static_cast<const TCPortalSlave*>(am._CPortalSlave), other})
    if (session && session->PortSlaveDbId() == ownId) return session;
  // No session has that id: the shown one is used, which may be null.
  return am._CPortalSlave;
}

// The agent's other account on the same server: what it sends from here is
// in the group window already, as the user's own line.
bool FromOtherOwnAccount(const TAM& am, const TCPortalSlave& session, int senderId) {
  // The server's lines carry only an id, so the sender is compared with the account in the other
  // of the two sessions, which must be connected.
  const TCPortalSlave* other = am.SessionByCoreId(session.CoreId() == 1 ? 2 : 1);
  if (!other || other == &session || !other->CoreConnected() || other->PortSlaveDbId() != senderId) return false;
  const TIniMngKOVE* s = am._IniMngKOVE.get();
  // Ids are comparable only within one server: the same number at another address or port is a
  // different person.
  return s && s->talk_server_address == s->talk_server_address2 && s->talk_port == s->talk_port2;
}

}  // namespace

TCPortalSlave* TAM::SessionByCoreId(int coreId) const {
  // An index other than 1 selects the second session. The result may be null, so callers check it.
  return SessionIndex(coreId) == 1 ? _CPortalSlave1.get() : _CPortalSlave2.get();
}

// --- the table --------------------------------------------------------------------------------

int TAM::GetChatWindowOrdId(int coreId, int contactId) const {
  // Negative ids stand for no contact and must not match a window. The key is the pair of session
  // and contact: contact 40 known to both accounts can have two windows.
  if (contactId < 0) return -1;
  for (int slot = 0; slot < chatplacement::kSlots; ++slot) {
    const TChatSingle_Kove* window = _chatwndlist[slot];
    if (window && window->Fchatprefdbid == contactId && window->FCoreId == coreId) return slot;
  }
  return -1;
}

// Returns the slot of the new window, or -1 if none was made. A known contact must be in the
// session's list with a status ChatCapable accepts; isNewContact skips that lookup and takes the
// given name, which lets people outside the list open a window as well. It does not look for an
// existing window, so callers ask GetChatWindowOrdId first.
int TAM::CreateChatWindow(TCPortalSlave* session, int contactId, const std::string& name, bool isNewContact) {
  if (contactId < 0 || !session || !_IniMngKOVE) return -1;
  // Declared out here because contact points into this pool and is read again while the window is
  // filled.
  std::unique_ptr<TKOVEAgentPrefPool> contacts;
  const TKOVEAgentPref* contact = nullptr;
  if (!isNewContact) {
    contacts = session->GetChatPref(true);
    contact = contacts ? contacts->GetKOVEAgentPrefByDbId(contactId) : nullptr;
    if (!contact || !ChatCapable(contact->GetStatus())) return -1;
  }
  int placed = -1;
  const auto free = std::find_if(_chatwndlist.begin(), _chatwndlist.end(), [](const auto& w) { return !w; });
  if (free != _chatwndlist.end()) {
    const int slot = static_cast<int>(free - _chatwndlist.begin());
    auto* window = new TChatSingle_Kove();
    try {
      window->Fagentprefname = isNewContact
                                   ? UT_username(name, "", true)
                                   : UT_username(contact->GetName(), _usesurname ? contact->GetSurname() : "", true);
      // Someone outside the list has no known status and is treated as status 1, an online one.
      window->ConvertToSingleChat(isNewContact ? 1 : contact->GetStatus());
      window->FCoreId = session->CoreId();
      std::string caption = window->Fagentprefname;
      // With enabless set, the server is added so that windows of two accounts can be told apart:
      // anna becomes anna@srv. Fagentprefname keeps the plain name.
      if (_IniMngKOVE->enabless > 0) caption += "@" + session->Fserver;
      window->setWindowTitle(Text(caption));
      window->Fchatprefdbid = contactId;
      // Marks a window whose peer is not in the contact list. CloseAllChatWindow can spare such
      // windows, and ChangeChatWinState does not remove them for being missing from the list.
      window->Fnewpref = !session->IsPreferred(contactId);
      window->Fchatprefordid = slot;
      window->Fname = session->Name();
      window->FCPSlave = session;
      // Entered in the table only when completely filled. The catch below deletes the window, so
      // an earlier entry would leave a dangling pointer in the slot if a step above threw.
      _chatwndlist[slot] = window;
      placed = slot;
    } catch (const std::exception& e) {
      delete window;
      LogException(e);
      LogMsg("ERROR in TAgentKove.CreateChatWindow(): ConvertToSingleChat()", 5);
    }
  }
  // One box at a time: a flood of new senders must not stack boxes.
  if (placed < 0 && !_chatlimitshown) {
    _chatlimitshown = true;
    // The flag falls when the box is answered, and the next failure may show it again.
    PostBox(MSG_LKoveMsgStr(249, lang), 1, 1, [this](int) { _chatlimitshown = false; });
  }
  return placed;
}

void TAM::ShowChatWindow(int slot) {
  if (slot < 0 || slot >= chatplacement::kSlots || !_chatwndlist[slot]) return;
  TChatSingle_Kove* window = _chatwndlist[slot];
  // A minimized window has to be restored first; raising and activating alone would leave it
  // minimized.
  if (window->isMinimized()) window->showNormal();
  window->show();
  window->raise();
  window->activateWindow();
  // Tells the popup that the user has gone to this conversation.
  if (ChatInf) ChatInf->UserMovedTo(window);
}

// The window leaves with its slot, so no window lingers that nobody can reach.
void TAM::RemoveChatWindow(int slot) {
  if (slot < 0 || slot >= chatplacement::kSlots) return;
  TChatSingle_Kove* window = _chatwndlist[slot];
  // The slot is emptied before the window is touched, so a lookup made during the hide or the
  // flush no longer finds it.
  _chatwndlist[slot] = nullptr;
  if (!window) return;
  window->hide();
  // Its lines are on disk before a window for the same peer can read them.
  window->History().flush();
  // Deferred to the event loop, because the removal may have been started from one of the window's
  // own handlers.
  window->deleteLater();
}

// With keepNonContacts the windows marked Fnewpref stay open. Removing inside the loop is fine: a
// slot is set to null and the others do not move.
void TAM::CloseAllChatWindow(TCPortalSlave* session, bool keepNonContacts) {
  if (!session) return;
  for (int slot = 0; slot < chatplacement::kSlots; ++slot) {
    const TChatSingle_Kove* window = _chatwndlist[slot];
    if (!window || window->FCoreId != session->CoreId()) continue;
    if (keepNonContacts && window->Fnewpref) continue;
    RemoveChatWindow(slot);
  }
}

// Brings the windows of one session in line with its contact list in two steps: first the online
// or offline look of the listed contacts, then the removal of windows whose contact has left the
// list. The other session's windows are skipped throughout.
void TAM::ChangeChatWinState(TCPortalSlave* session, TKOVEAgentPrefPool* contacts) {
  if (!session || !contacts) return;
  for (int i = 0; i < contacts->GetCount(); ++i) {
    const TKOVEAgentPref* contact = contacts->GetKOVEAgentPrefByOrdId(i);
    // A null entry or a contact without a window yields -1 and is passed over.
    const int slot = contact ? GetChatWindowOrdId(session->CoreId(), contact->GetDbId()) : -1;
    if (slot < 0) continue;
    // Only status 0 counts as offline; 101 and 102 switch the window to online like 1 to 4.
    if (contact->GetStatus() != 0) _chatwndlist[slot]->ConvertToOnline();
    else _chatwndlist[slot]->ConvertToOffline();
  }
  // An empty list leaves no contact to keep, so only windows of people outside the list survive.
  if (contacts->GetCount() == 0) {
    CloseAllChatWindow(session, true);
    return;
  }
  for (int slot = 0; slot < chatplacement::kSlots; ++slot) {
    const TChatSingle_Kove* window = _chatwndlist[slot];
    // This asks the session, not the pool passed in, so the session's own list must be up to date
    // before the call.
    if (window && window->FCoreId == session->CoreId() && !window->Fnewpref &&
        !session->IsPreferred(window->Fchatprefdbid))
      RemoveChatWindow(slot);
  }
}

// --- the chat indicator of the status bar ---------------------------------------------------------

bool TAM::ChatIndicatorOn() const {
  // Image index -1 means the panel shows no icon; the icon itself is the only record of whether
  // the indicator is on.
  const TStatusPanel* panel = StatusPanel(1);
  return panel && panel->ImageIndex() != -1;
}

void TAM::ChatIndicatorOff() {
  if (TStatusPanel* panel = StatusPanel(1)) {
    panel->SetImageIndex(-1);
    panel->SetText(QString());
  }
  // Stopped even without a panel, so the timer cannot go on running for an indicator that is off.
  if (ChatTimer) ChatTimer->stop();
}

// --- routing ----------------------------------------------------------------------------------------

void TAM::WriteMyMessageTOChatWindow(bool toGroup, int contactId, const QString& from, const QString& text, int type,
                                     bool clear) {
  if (!_IniMngKOVE) return;
  QString name = from, line = text;
  if (toGroup) {
    // For a group line contactId is the user's own id, and EchoingSession turns it into the
    // account the line belongs to.
    if (Chat_Kove) Chat_Kove->WriteMessageTOChatWindow(name, line, type, clear, true, contactId, Now(),
                                                       EchoingSession(*this, contactId));
    return;
  }
  // A private line goes through the shown session and needs type 0 and a real contact id; anything
  // else is dropped.
  if (type != 0 || contactId == -1 || !_CPortalSlave) return;
  int slot = GetChatWindowOrdId(_CPortalSlave->CoreId(), contactId);
  // Only a contact of the shown session gets a new window.
  const TKOVEAgentPref* contact = _CPortalSlave->GetKOVEAgentPrefByDbId(contactId);
  const std::string display =
      contact ? UT_username(contact->GetName(), _usesurname ? contact->GetSurname() : "", true) : std::string();
  const bool existed = slot >= 0;
  if (!existed) {
    // An open window gets the line even if its peer is not a contact, but without a contact no new
    // one is made.
    if (!contact) return;
    slot = CreateChatWindow(_CPortalSlave, contactId, display, false);
    if (slot < 0) return;
  }
  // The peer is entered for a new window, and again for one whose _todbid has fallen back to -1.
  if (!existed || _chatwndlist[slot]->_todbid == -1)
    AddUserToSingleChatList(_CPortalSlave, contactId, display, _chatwndlist[slot]);
  _chatwndlist[slot]->WriteMessageTOChatWindow(name, line, 0, clear, true, Now());
}

void TAM::ShowSingleChatFromChatinfo(TCPortalSlave* session, int contactId, const std::string& name,
                                     bool onlyExisting) {
  if (!session || contactId < 0) return;
  try {
    int slot = GetChatWindowOrdId(session->CoreId(), contactId);
    if (slot < 0) {
      // For callers that expect the window to be there already: its absence is logged and nothing
      // is created.
      if (onlyExisting) {
        LogMsg("ERROR in TAgentKove.ShowSingleChatFromChatinfo(): chat window is not present", 6);
        return;
      }
      slot = CreateChatWindow(session, contactId, _fromlastchatmsg, false);
      if (slot < 0) return;
      AddUserToSingleChatList(session, contactId, name, _chatwndlist[slot]);
    }
    ShowChatWindow(slot);
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.ShowSingleChatFromChatinfo()", 5);
  }
}

// Files an incoming line, then decides how to alert the user. Server lines go to the group chat
// only; other lines go to the group chat and to the window of their sender. If the user is already
// looking at the right place the method ends early; otherwise it records the last sender, signals
// by blinking or by the indicator, and hands the message to the popup.
void TAM::OnServerChatMsg(TCPortalSlave& session, int senderId, const std::string& senderName, const std::string& text,
                          int fromServer, int fromMe) {
  if (!Chat_Kove || !ChatInf) return;
  const QWidget* foreground = QApplication::activeWindow();
  const std::string& who = fromMe == 1 ? session.Name() : senderName;
  TChatSingle_Kove* window = nullptr;

  if (fromServer) {
    Chat_Kove->ShowReceived(senderName, text, TChatForm::SystemLine, -1, session);
    // The user has the group chat in front and sees the line there, so no alert follows.
    if (foreground == Chat_Kove) return;
  } else {
    const int type = fromMe == 1 ? TChatForm::OwnLine : TChatForm::PeerLine;
    // An own line is stored under the user's own id, while the window below is still looked up by
    // senderId.
    const int stored = fromMe == 1 ? session.PortSlaveDbId() : senderId;
    // Kept by the receiving account as well, though shown once.
    if (FromOtherOwnAccount(*this, session, senderId)) Chat_Kove->KeepLine(session, who, stored, text);
    else Chat_Kove->ShowReceived(who, text, type, stored, session);
    int slot = GetChatWindowOrdId(session.CoreId(), senderId);
    const bool existed = slot >= 0;
    // Passing true skips the contact lookup, so a sender outside the list gets a window too.
    if (!existed) slot = CreateChatWindow(&session, senderId, senderName, true);
    // A window that lost its peer (nobody was online at an Enter) gets him back.
    if (slot >= 0 && (!existed || _chatwndlist[slot]->_todbid == -1))
      AddUserToSingleChatList(&session, senderId, senderName, _chatwndlist[slot]);
    if (slot >= 0) {
      window = _chatwndlist[slot];
      window->ShowReceived(who, text, type);
      // A window created just now does not end the method here: its first line goes on to the
      // alerts.
      if (existed && foreground == window) return;
    }
  }

  // Handle_KOVE_CHATClick acts on these values, so they change only for messages that raise an
  // alert.
  _idlastchatmsg = senderId;
  _coreidlastmsg = session.CoreId();
  _fromlastchatmsg = senderName;

  const bool contact = !fromServer && session.IsPreferred(senderId);
  // A contact with a window is signalled on that window. Server lines, strangers and contacts for
  // whom no slot was free go through the main window and its status panel.
  if (contact && window) {
    window->ShowInBackground();
    window->StartChatBlinking();
  } else {
    if (!isActiveWindow()) {
      // A hidden main window is brought back minimized before it starts blinking.
      if (!isVisible()) {
        BringBackParked();
        MyShow(false);
        showMinimized();
      }
      StartChatBlinking();
    }
    if (TStatusPanel* panel = StatusPanel(1)) {
      // Must precede SetImageIndex: the timer starts only when the indicator goes from off to on,
      // and further messages do not restart it.
      if (panel->ImageIndex() == -1 && ChatTimer) ChatTimer->start();
      panel->SetImageIndex(1);
      panel->SetText(MSG_LKoveMsgStr(49, lang) + QStringLiteral(" \"") + Text(UT_dump2(who, 9)) + QLatin1Char('"'));
    }
  }

  TChatInf& popup = *ChatInf;
  // The icons are copied once, at the first message; a null online icon shows that this has not
  // happened yet.
  if (popup.online.isNull()) {
    popup.online = online;
    popup.offline = offline;
    popup.dnd = dnd;
    popup.inconf = inconf;
    popup.notpresent = notpresent;
    popup.notavailable = notavailable;
  }
  TChatInf::Message shown;
  shown.session = &session;
  shown.myname = MainNameLbl->text().left(22);
  shown.mystate = PerSession(session.CoreId()).FMYState;
  // Selects the form of the popup: server lines and contacts get up to 75 characters of text (63
  // at 120 dpi), strangers 35 plus the mark that they were already invited.
  shown.chatInfo = fromServer || contact;
  if (shown.chatInfo) {
    shown.text = Text(PopupText(text, _120dpi ? 63 : 75));
  } else {
    shown.text = Text(PopupText(text, 35));
    shown.alreadyInvited = AsksForContacts(session) && session.IsPresentInInviteSend(senderId);
  }
  shown.from = Text(UT_dump2(who, 21)) + QLatin1Char(':');
  shown.id = senderId;
  shown.contactMode = AsksForContacts(session) ? 1 : 0;
  shown.entireFromName = senderName;
  shown.shows = FKOVE_STATE;
  popup.ShowSoon(std::move(shown));
}

// --- commands --------------------------------------------------------------------------------------

namespace {

// The group chat window, its recipients refreshed: it is the shown account's.
void OpenGroupChat(TAM& am, bool fromChatCommand) {
  // Chat_Kove must not be null here; both callers test it first.
  TChat_Kove& chat = *Chat_Kove;
  am.AddUserToChatList(fromChatCommand, true);
  chat.SetState(am.ShownState());
  if (chat.isMinimized()) chat.showNormal();
  else chat.show();
  chat.raise();
  chat.activateWindow();
  if (ChatInf) ChatInf->UserMovedTo(&chat);
}

}  // namespace

void TAM::CHATClick() {
  if (!_CPortalSlave || !Chat_Kove) return;
  try {
    // Checked first, since switching off also stops the timer and clears the panel text.
    if (ChatIndicatorOn()) ChatIndicatorOff();
    OpenGroupChat(*this, true);
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.CHATClick()", 5);
  }
}

// Answers a click on the chat signal. Without a last sender it opens the group chat. With one it
// first settles whether a stranger may become a contact, then shows his window and closes the
// popup if that still shows him.
void TAM::Handle_KOVE_CHATClick(QObject*, TCPortalSlave* session) {
  if (!session) return;
  // The box below may outlive the message it asks about: another chat that
  // arrives meanwhile changes the last sender, not the one the user answers.
  const int id = _idlastchatmsg;
  const std::string name = _fromlastchatmsg;
  try {
    ChatIndicatorOff();
    if (id != -1) {
      if (!session->IsPreferred(id)) {
        const QString received = WithName(366, lang, name) + QStringLiteral("\r\n\r\n");
        // A request to this person is already pending: the user is told so and is not asked to
        // send another.
        if (session->IsPresentInInviteSend(id)) {
          ShowQVMessage(this, received + WithName(365, lang, name), 2, 1);
          return;
        }
        // Only answer 1 goes on; any other leaves the sender a stranger and the window unopened.
        if (ShowQVConfirmation(this, received + WithName(250, lang, name), 3, 2, false) != 1) return;
        // In this mode a contact has to be requested: the dialog is filled with name and id, and
        // nothing is saved until the user acts there.
        if (AsksForContacts(*session)) {
          if (InvConta) {
            InvConta->NameC->setText(Text(name));
            InvConta->NameA->clear();
            InvConta->NameR->clear();
            InvConta->DbIdInv->setText(QString::number(id));
            InvConta->InvRow = -1;
            InvConta->show();
          }
          return;
        }
        // Has its own try so that a failed save is only logged and the chat window still opens.
        try {
          auto ids = std::make_unique<StringList>(StringList{std::to_string(id)});
          session->send_KOVE_SAVE_PREF_REQ(ids, true, "");
        } catch (const std::exception& e) {
          LogException(e);
          LogMsg("ERROR in TAgentKove.CHATClick(): send_KOVE_SAVE_PREF_REQ()", 5);
        }
      }
      // The window was made when the message arrived, so it is only looked up here; if it has been
      // removed since, that is logged.
      ShowSingleChatFromChatinfo(session, id, name, true);
    }
    if (!ChatInf) return;
    try {
      if (id == -1) {
        if (Chat_Kove) OpenGroupChat(*this, false);
        if (ChatInf->isVisible()) ChatInf->close();
      } else if (ChatInf->isVisible() && ChatInf->Id == id) {
        ChatInf->close();
      }
    } catch (const std::exception& e) {
      LogException(e);
      LogMsg("ERROR in TAgentKove.CHATClick(): Chat_Kove.Show()", 5);
    }
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.Handle_KOVE_CHATClick()", 5);
  }
}

// Only the windows of that session's account close: the other account's
// invitation, chats and typing stay as they are. The chat windows of the
// account itself stay too, with what they show, the lines kept for "Save
// all" and the reply being typed: a lost link gives them back to the same
// account (ChatsFollowTheAccount).
void TAM::CloseAllWindow(TCPortalSlave* session) {
  if (!session) return;
  if (KOVECALL && KOVECALL->FCPSlave == session) KOVECALL->CloseUnanswered();
  if (ChatInf) {
    // Drops what the popup holds for this session before asking whether the message on show is its
    // own too.
    ChatInf->ForgetSession(session);
    if (ChatInf->FCPSlave == session) ChatInf->close();
  }
  // The rest work on the account the main window shows.
  if (session != _CPortalSlave) return;
  if (ConfKove) {
    // The conference form goes back to its defaults: the stored topic and duration if
    // apply_to_conf is set, else an empty name and 2880.
    const bool stored = _IniMngKOVE && _IniMngKOVE->apply_to_conf > 0;
    ConfKove->ConfName->setText(stored ? Text(_IniMngKOVE->topic) : QString());
    ConfKove->Length->setText(stored ? QString::number(_IniMngKOVE->duration) : QStringLiteral("2880"));
    ConfKove->close();
  }
  for (QWidget* dialog :
       std::initializer_list<QWidget*>{KOVELOG, KOVEClient, InsertGRP, ExtPostInvite, InvConta, InvSend, InvRecv})
    if (dialog) dialog->close();
}

// Compares the account now in the session with the one remembered. From empty to A nothing closes,
// from A to A after a lost link the windows stay, and from A to B all chat windows of the session
// go, including those of strangers, so B does not see A's chats.
void TAM::ChatsFollowTheAccount(TCPortalSlave& session) {
  TPerSession& p = PerSession(session.CoreId());
  const std::string account = TChat_Kove::AccountOf(session);
  if (!p._chatAccount.empty() && p._chatAccount != account) {
    try {
      CloseAllChatWindow(&session, false);
    } catch (const std::exception& e) {
      LogException(e);
      LogMsg("ERROR in TAgentKove.CloseAllChatWindow()", 5);
    }
    // The group chat belongs to the shown account, so a change in the other session leaves it as
    // it is.
    if (&session == _CPortalSlave && Chat_Kove) {
      Chat_Kove->Reset();
      Chat_Kove->close();
    }
  }
  // Stored even if closing the windows failed, so the next call compares with the current account.
  p._chatAccount = account;
}
