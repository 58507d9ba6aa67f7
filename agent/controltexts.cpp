/*
 * Holds the constant tables that pair control names with text and hint ids, and puts a finished
 * text on a widget. The accessors only hand out views of the tables. Looking up the text for an id
 * and the widget for a name is left to the caller, who can then pass both to SetCaption.
 */
#include "agent/controltexts.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace controltexts {
namespace {

// Controls are named by plain strings, so the compiler does not notice when one is renamed and its
// row is not. Ids may repeat: 70 serves OnlineSt, Online_P, StatusBarOnline and ShowAva_PM, and a
// new wording for it reaches all four.
constexpr Caption kMenu[] = {
    // main menu
    {"File_m", 0}, {"ChangeOnlineStatus_m", 1}, {"OfflineSt", 110}, {"OnlineSt", 70}, {"DonotDisturbSt", 71},
    {"NotPresentSt", 123}, {"NotAvailableSt", 124}, {"CloseOtherQV_m", 307}, {"CloseQV_m", 288}, {"Close2", 3},
    {"Contact2", 4}, {"SearchContact_m", 5}, {"tool2", 6}, {"LostCall2", 146}, {"Session2", 313}, {"Log2", 8},
    {"EnterInCnf", 265}, {"setupclzt", 281}, {"options", 308}, {"setup", 282}, {"Response1", 259},
    {"Manual", 260}, {"Alwaysno", 261}, {"Alwaysyes", 262}, {"Help2", 9}, {"About2", 10}, {"HelpOL1", 334},
    {"OrdBy", 375}, {"OrdByN", 373}, {"OrdByS", 374},
    // tray menu
    {"ChangeStatus_P", 67}, {"Online_P", 70}, {"Offline_P", 110}, {"DND_p", 71}, {"NotPresent_P", 123},
    {"NotAvailable_P", 124}, {"OpenKOVE1", 68}, {"Quit1", 69},
    // status-bar menu
    {"StatusBarOffline", 110}, {"StatusBarOnline", 70}, {"StatusBarDnD", 71}, {"StatusBarNotPres", 123},
    {"StatusBarNotAvail", 124},
    // contact menu
    {"StartCall_PM", 72}, {"PostInvite_PM", 211}, {"CCSel_PM", 326}, {"CCExt_PM", 327}, {"SendEmail_PM", 73},
    {"SendMessageToOne_PM", 248}, {"SendMessageToMany_PM", 118}, {"RemoveFromContact_PM", 74},
    {"CreateGrp_PM", 283}, {"RenameGrp_PM", 285}, {"DeleteGrp_PM", 284}, {"MoveTo_PM", 286}, {"Show_PM", 122},
    {"ShowAll_PM", 131}, {"ShowConn_PM", 287}, {"ShowAva_PM", 70}, {"ShowNotConn_PM", 110}, {"ShowDnd_PM", 71},
    {"ShowInConf_PM", 111}, {"ShowNotPres_PM", 123}, {"ShowBusy_PM", 124}, {"CallQV_PM", 265},
    // session, lost-call and search menus
    {"APF", 371}, {"LostCall_Remove", 152}, {"LostCall_Show", 122}, {"LostCall_SAll", 157},
    {"LostCall_SNotPers", 232}, {"LostCall_SEnd", 153}, {"LostCall_SPers", 228}, {"ClearSearchBtn", 201},
};

// Ids count in the same numbering as in kMenu: StatusBarLbl starts with 110, the text OfflineSt
// has there.
constexpr Caption kControls[] = {
    {"labUserName", 14}, {"labUserName2", 14}, {"labPassword", 15}, {"labPassword2", 15},
    {"labRegistry", 295}, {"labRegistry11", 295}, {"labRegistry2", 296}, {"labRegistry22", 296},
    {"LoginBtn", 16}, {"AutoLogin", 55}, {"AutoStart", 264}, {"SrvLbl2", 57}, {"SrvLbl11", 316},
    {"ConfClientBtn", 7}, {"ConfQHRBtn", 7}, {"StatusBarLbl", 110}, {"NameSearch", 341}, {"Search_lbl", 241},
    {"LostCall_lbl", 159}, {"Session_lbl", 314}, {"SearchGroupBox", 5}, {"NameCaption", 32}, {"SEND", 34},
    {"WelcomeMsg", 112}, {"AutoRec", 245},
};

// Hint ids are a numbering of their own: 1 is LoginBtn's hint here, but the caption of
// ChangeOnlineStatus_m in kMenu.
constexpr Hint kHints[] = {
    {"labRegistry2", 21}, {"labRegistry22", 21}, {"LoginBtn", 1}, {"ConfClientBtn", 2}, {"ConfQHRBtn", 3},
    {"SEND", 9}, {"KOVE_CALL", 4}, {"KOVE_CHAT2", 5}, {"dabtn", 22}, {"uabtn", 22},
};

}  // namespace

// The spans view static arrays, so they stay valid for the whole run, and their length follows the
// rows.
std::span<const Caption> MenuCaptions() { return kMenu; }
std::span<const Caption> ControlCaptions() { return kControls; }
std::span<const Hint> ControlHints() { return kHints; }

QString RightToLeftMainGroupCaption() {
  return QStringLiteral(u"(\u0643\u0644 \u062C\u0647\u0627\u062A \u0627\u0644\u0627\u062A\u0635\u0627\u0644)");
}

void SetCaption(QWidget* control, const QString& text) {
  // A cast gives null for another type and for a null control, so such a call changes nothing.
  // Check boxes and radio buttons are reached through QAbstractButton. An edit gets only its
  // placeholder, which leaves what the user typed alone.
  if (auto* label = qobject_cast<QLabel*>(control)) label->setText(text);
  else if (auto* button = qobject_cast<QAbstractButton*>(control)) button->setText(text);
  else if (auto* box = qobject_cast<QGroupBox*>(control)) box->setTitle(text);
  else if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->setPlaceholderText(text);
}

}  // namespace controltexts
