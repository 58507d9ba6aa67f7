/*
 * Reads the window's controls as settings, checks them and stores those that differ from what was
 * shown. Applying runs in a fixed order: the field checks, the comparison with the shown values,
 * the filter for fields not in use, then one save and a reload of the store. The reset refills the
 * controls and does not apply them, so its field values go through the same checks when the user
 * applies.
 */
#include "configurator/typicalsetup.h"

#include "configurator/builtins.h"
#include "configurator/configtexts.h"
#include "configurator/mainwindow.h"
#include "configurator/setupwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>

namespace {

// Both limits are included, so with 1 to 300 the value 300 passes and 301 fails. Text that yields
// no number fails as well.
bool inRange(const QLineEdit* edit, int low, int high) {
  const std::optional<int> value = EditNumber(edit);
  return value && *value >= low && *value <= high;
}

std::string flagSetting(bool on) { return on ? "1" : "0"; }

}  // namespace

// The fields are read here without any check, including those that are disabled. A caller must
// check the ranges itself before saving the result.
std::vector<SettingValue> Ttypical_config::ControlSettings() const {
  const int language = App_Lang->currentIndex();
  // Some entries are not plain copies of a control. Language positions 0 to 4 are stored as they
  // are, while -1 (nothing selected) or a later position becomes FLanguageCount. A disabled update
  // box is stored as 0 even when ticked, and bg_chk is inverted: ticked gives ParentLessWindow 0.
  return {
      {"KRWBconfigHDW", "wspIPadrsTalk", toSetting(ServerAdd_edit->text().trimmed())},
      {"KRWBconfigHDW", "wspShkTimeout", NumberSetting(Server_Timeout)},
      {"KRWBconfigHDW", "wspIPportTalk", NumberSetting(XJQ_severPort)},
      {"KRWBconfigHDW", "timPingTimer", NumberSetting(ping_timeout)},
      {"FERROLINKTUNNEL", "TCP_SERVER_PORT", NumberSetting(HTTP_Serverport)},
      {"FERROLINKTUNNEL", "PROXY_ADDR", toSetting(proxyAdd_edt->text().trimmed())},
      {"FERROLINKTUNNEL", "PROXY_PORT", NumberSetting(Proxyport_edt)},
      {"FERROLINKTUNNEL", "PROXY_USER", toSetting(user_edtBox->text())},
      {"FERROLINKTUNNEL", "PROXY_PASS", toSetting(pass_edtBox->text()), true},
      {"COMMUNICATION", "Type", flagSetting(Comm_Autobtn->isChecked())},
      {"COMMUNICATION", "Mode", flagSetting(HTTP_use_ChkBox->isChecked())},
      {"FERROLINKTUNNEL", "USE_PROXY_AUTH", flagSetting(use_Auth_ChkBox->isChecked())},
      {"FERROLINKTUNNEL", "USE_PROXY", flagSetting(useProxy_chkBox->isChecked())},
      {"Mode", "CLIENT_MODE", std::to_string(App_Mode->currentIndex())},
      {"Mode", "PASSIVE_ENABLED", flagSetting(Pass_Client->isChecked())},
      {"LANGUAGE", "INDEX", std::to_string(language >= 0 && language <= 4 ? language : FLanguageCount)},
      {"SKIN", "SELSKIN", toSetting(skin->currentText())},
      {"GENERAL", "CANCEL_ECHO", std::to_string(ECHO_CB->currentIndex())},
      {"QUORMENU", "VISIBLE", flagSetting(menu_chk->isChecked())},
      {"GENERAL", "m_qvupdate", flagSetting(client_update_check->isEnabled() && client_update_check->isChecked())},
      {"GENERAL", "ParentLessWindow", flagSetting(!bg_chk->isChecked())},
      {"GENERAL", "AvoidBlankChannel", flagSetting(blank_chk->isChecked())},
      {"SCREENSHARE", "ALIGNCLIENT", flagSetting(ss_stretch_chk->isChecked())},
  };
}

// Without a settings store the result is false with no message and both failure fields untouched.
// FApplyFailed tells the other two failures apart: it is true after a refused value but false
// after a failed save, while FErrorText holds the message in both cases.
bool Ttypical_config::ApplyTypical() {
  if (!main_.FIniManager) return false;
  const int l = FLanguage;
  const bool automatic = Comm_Autobtn->isChecked();
  const bool web = HTTP_use_ChkBox->isChecked();
  // The proxy's fields count only where they can be edited.
  const bool proxyUsed = !automatic && web && useProxy_chkBox->isChecked();

  // Every check runs before the first write, so a refused value leaves the
  // file as it was.
  QString refusal;
  // The first failing test ends the chain, so its order decides which message appears: a timeout
  // of 0 together with a port of 80 reports only the timeout.
  if (ServerAdd_edit->text().trimmed().isEmpty()) refusal = ConfigText(385, l);
  else if (!inRange(Server_Timeout, 1, 300)) refusal = RangeMessage(141, 383, l);
  else if (!inRange(XJQ_severPort, 1024, 65535)) refusal = RangeMessage(140, 384, l);
  else if ((automatic || web) && !inRange(HTTP_Serverport, 1, 65535)) refusal = RangeMessage(140, 402, l);
  else if (proxyUsed && !inRange(Proxyport_edt, 1, 65535)) refusal = RangeMessage(144, 402, l);
  else if (!inRange(ping_timeout, 1, 300)) refusal = RangeMessage(142, 383, l);
  else if (proxyUsed && proxyAdd_edt->text().trimmed().isEmpty()) refusal = ConfigText(386, l);
  FApplyFailed = !refusal.isEmpty();
  if (FApplyFailed) {
    FErrorText = refusal;
    main_.DisplayMessageBox(1, FErrorText, 1);
    return false;
  }

  TIniManager& store = *main_.FIniManager;
  std::vector<SettingValue> changes = shown_.changed(ControlSettings());
  // A connection not chosen keeps its stored server port, and an unused proxy
  // its address and port.
  std::erase_if(changes, [&](const SettingValue& v) {
    // Keys are matched without their section, which is enough while these names occur once in
    // ControlSettings. The proxy's switches, user and password are not filtered and are stored
    // even when the proxy is unused.
    if (v.key == "TCP_SERVER_PORT") return !web || HTTP_Serverport->text().trimmed().isEmpty();
    if (v.key == "PROXY_ADDR" || v.key == "PROXY_PORT") return !proxyUsed;
    return false;
  });
  try {
    // One write with every change: a failure leaves the file as it was.
    shown_.save(*store.ConfigFile, changes);
    // Reached only once the save has returned. An exception from either call is reported the same
    // way and makes the result false.
    store.Load();
  } catch (const std::exception& e) {
    FErrorText = SaveFailure(l, e);
    main_.DisplayMessageBox(1, FErrorText, 1);
    return false;
  }
  return true;
}

// OK keeps the window open on a refused value, so the user can mend it.
void Ttypical_config::tS_ok_btnClick() {
  // A failed save keeps the window open too.
  if (ApplyTypical()) accept();
}

void Ttypical_config::adv_resetClick() {
  try {
    ServerAdd_edit->setText(QString::fromLatin1(builtins::ServerAddress));
    XJQ_severPort->setText(QStringLiteral("8010"));
    Server_Timeout->setText(QStringLiteral("60"));
    HTTP_Serverport->setText(QStringLiteral("443"));
    proxyAdd_edt->setText(QString::fromLatin1(builtins::ProxyAddress));
    Proxyport_edt->setText(QStringLiteral("8080"));
    user_edtBox->setText(QStringLiteral("<USER>"));
    pass_edtBox->clear();
    use_Auth_ChkBox->setChecked(false);
    useProxy_chkBox->setChecked(false);
    App_Lang->setCurrentIndex(1);
    App_Mode->setCurrentIndex(1);
    Comm_Autobtn->setChecked(true);
    XJQ_use_chkBox->setChecked(true);
    HTTP_use_ChkBox->setChecked(false);
    Pass_Client->setChecked(true);
    menu_chk->setChecked(true);
    client_update_check->setChecked(true);
    ping_timeout->setText(QStringLiteral("60"));
    // If the list has no exact "Standard" entry, findText gives -1, which leaves the skin box with
    // no selection.
    skin->setCurrentIndex(skin->findText(QStringLiteral("Standard"), Qt::MatchExactly | Qt::MatchCaseSensitive));
    bg_chk->setChecked(true);
    blank_chk->setChecked(false);
    ss_stretch_chk->setChecked(false);
    ShowFromTheStart(*this);
    // These two calls act on the store at once and do not wait for an apply. They are skipped when
    // the configured path is missing or is a directory.
    if (main_.FIniManager && QFileInfo(QString::fromStdString(main_.FIniManager->ConfigPath)).isFile()) {
      main_.FIniManager->DefaultServerList();
      main_.FIniManager->DefaultGateWayList();
    }
  } catch (const std::exception&) {
    // Fields set before the exception keep their reset values.
    main_.DisplayMessageBox(1, ConfigText(321, FLanguage), 1);
  }
}
