#include "configurator/typicalsetup.h"

#include "configurator/builtins.h"
#include "configurator/configtexts.h"
#include "configurator/mainwindow.h"
#include "configurator/setupwindow.h"
#include "foundation/scrambler.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>

namespace {

bool inRange(const QLineEdit* edit, int low, int high) {
  const std::optional<int> value = EditNumber(edit);
  return value && *value >= low && *value <= high;
}

}  // namespace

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
  // One write with every change: a failure leaves the file as it was.
  platform::ProfileEdit ini(*store.ConfigFile);
  const auto flag = [](bool on) { return on ? 1 : 0; };
  try {
    ini.writeString("KRWBconfigHDW", "wspIPadrsTalk", toSetting(ServerAdd_edit->text().trimmed()));
    ini.writeInteger("KRWBconfigHDW", "wspShkTimeout", *EditNumber(Server_Timeout));
    ini.writeInteger("KRWBconfigHDW", "wspIPportTalk", *EditNumber(XJQ_severPort));
    ini.writeInteger("KRWBconfigHDW", "timPingTimer", *EditNumber(ping_timeout));
    if (web && !HTTP_Serverport->text().trimmed().isEmpty())
      ini.writeInteger("FERROLINKTUNNEL", "TCP_SERVER_PORT", *EditNumber(HTTP_Serverport));
    // A proxy that is not used keeps its stored address and port.
    if (proxyUsed) {
      ini.writeString("FERROLINKTUNNEL", "PROXY_ADDR", toSetting(proxyAdd_edt->text().trimmed()));
      ini.writeInteger("FERROLINKTUNNEL", "PROXY_PORT", *EditNumber(Proxyport_edt));
    }
    ini.writeString("FERROLINKTUNNEL", "PROXY_USER", toSetting(user_edtBox->text()));
    ini.writeString("FERROLINKTUNNEL", "PROXY_PASS", OPAQUE_encodeB64_TF(toSetting(pass_edtBox->text())));
    ini.writeInteger("COMMUNICATION", "Type", flag(automatic));
    ini.writeInteger("COMMUNICATION", "Mode", flag(web));
    ini.writeInteger("FERROLINKTUNNEL", "USE_PROXY_AUTH", flag(use_Auth_ChkBox->isChecked()));
    ini.writeInteger("FERROLINKTUNNEL", "USE_PROXY", flag(useProxy_chkBox->isChecked()));
    ini.writeInteger("Mode", "CLIENT_MODE", App_Mode->currentIndex());
    ini.writeInteger("Mode", "PASSIVE_ENABLED", flag(Pass_Client->isChecked()));
    const int language = App_Lang->currentIndex();
    ini.writeInteger("LANGUAGE", "INDEX", language >= 0 && language <= 4 ? language : FLanguageCount);
    ini.writeString("SKIN", "SELSKIN", toSetting(skin->currentText()));
    ini.writeInteger("GENERAL", "CANCEL_ECHO", ECHO_CB->currentIndex());
    ini.writeInteger("QUORMENU", "VISIBLE", flag(menu_chk->isChecked()));
    ini.writeInteger("GENERAL", "m_qvupdate", flag(client_update_check->isEnabled() && client_update_check->isChecked()));
    ini.writeInteger("GENERAL", "ParentLessWindow", flag(!bg_chk->isChecked()));
    ini.writeInteger("GENERAL", "AvoidBlankChannel", flag(blank_chk->isChecked()));
    ini.writeInteger("SCREENSHARE", "ALIGNCLIENT", flag(ss_stretch_chk->isChecked()));
    ini.commit();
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
    skin->setCurrentIndex(skin->findText(QStringLiteral("Standard"), Qt::MatchExactly | Qt::MatchCaseSensitive));
    bg_chk->setChecked(true);
    blank_chk->setChecked(false);
    ss_stretch_chk->setChecked(false);
    ShowFromTheStart(*this);
    if (main_.FIniManager && QFileInfo(QString::fromStdString(main_.FIniManager->ConfigPath)).isFile()) {
      main_.FIniManager->DefaultServerList();
      main_.FIniManager->DefaultGateWayList();
    }
  } catch (const std::exception&) {
    main_.DisplayMessageBox(1, ConfigText(321, FLanguage), 1);
  }
}
