/*
 * Shows the start dialog, from which the setup windows are opened. The buttons are built once with
 * the texts of language 0, and each time the program shows the dialog they get those of the main
 * window's current language. The first three buttons fetch a factory from the main window and hand
 * it to OpenSetupWindow, with a check that can turn the new window down and two handlers for
 * failures. A button without a factory does nothing. The flags read by these checks are members of
 * the dialog, so they last from one click to the next.
 */
#include "configurator/hub.h"

#include "configurator/configtexts.h"
#include "configurator/look.h"
#include "configurator/mainwindow.h"
#include "configurator/picture.h"
#include "configurator/windowopener.h"
#include "platform/codepage.h"

#include <QFileInfo>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <utility>

Tadvsetup::Tadvsetup(TClient_Configuator& main)
    : QDialog(&main, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      main_(main) {
  setObjectName(QStringLiteral("advsetup"));
  paintWhite(this);

  Image1 = new TImage(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  connect(Image1, &TImage::doubleClicked, &main_, &TClient_Configuator::versioninfo);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(40, 86, 40, 24);
  layout->setSpacing(9);
  // The order of the calls below is the order of the buttons from top to bottom.
  const auto addButton = [&](const char* name, int textId) {
    auto* button = new QPushButton(ConfigText(textId, 0), this);
    button->setObjectName(QLatin1String(name));
    styleConfiguratorButton(button);
    layout->addWidget(button);
    return button;
  };
  WizardBtn = addButton("WizardBtn", 1);
  OptionBtn = addButton("OptionBtn", 2);
  comm_btn = addButton("comm_btn", 3);
  layout->addSpacing(10);
  select_sek_prv = addButton("select_sek_prv", 393);
  layout->addStretch(1);
  // The layout grows the window when a language needs more room.
  resize(379, 267);

  connect(WizardBtn, &QPushButton::clicked, this, &Tadvsetup::WizardBtnClick);
  connect(OptionBtn, &QPushButton::clicked, this, &Tadvsetup::OptionBtnClick);
  connect(comm_btn, &QPushButton::clicked, this, &Tadvsetup::comm_btnClick);
  connect(select_sek_prv, &QPushButton::clicked, this, &QDialog::accept);

  // Comes last because FormCreate loads the picture into Image1, which must exist by then.
  FormCreate();
}

void Tadvsetup::FormCreate() {
  try {
    // The folder and the rest of the path are simply joined, so ProgramFolder has to end with a
    // separator.
    const QString background =
        QString::fromStdString(main_.ProgramFolder()) + QStringLiteral("Configurator/Generic.bmp");
    // A missing picture is passed over without a message; only one that is there but cannot be
    // loaded is reported.
    if (QFileInfo(background).isFile()) {
      QString error;
      if (!Image1->LoadPicture(background, error))
        main_.DisplayMessageBox_(1, QStringLiteral("Error loading resource"), 1, error);
    }
  } catch (const std::exception& e) {
    main_.DisplayMessageBox_(1, QStringLiteral("Generic error"), 1, platform::fromCodePage(e.what()));
  }
}

void Tadvsetup::showEvent(QShowEvent* event) {
  // A spontaneous event comes from the window system, for instance when a minimised window is
  // restored, and needs no new texts.
  if (!event->spontaneous()) FormShow();
  QDialog::showEvent(event);
}

void Tadvsetup::FormShow() {
  // Without the settings manager the texts of language 0 from the constructor remain.
  if (!main_.FIniManager) return;
  FLanguage = main_.FLanguage;
  setWindowTitle(ConfigText(407, FLanguage));
  WizardBtn->setText(ConfigText(1, FLanguage));
  OptionBtn->setText(ConfigText(2, FLanguage));
  comm_btn->setText(ConfigText(3, FLanguage));
  select_sek_prv->setText(ConfigText(393, FLanguage));
}

void Tadvsetup::creationFailed(const QString& details) {
  main_.DisplayMessageBox_(1, ConfigText(299, FLanguage) + ConfigText(252, FLanguage), 1, details);
}

void Tadvsetup::WizardBtnClick() {
  const auto& factory = main_.Windows().deviceWizard;
  if (!factory) return;
  OpenSetupWindow(
      *this, [&] { return factory(*this); },
      [this](QDialog*) {
        // Tested before the other flags because this case has a message of its own. The flag is
        // lowered and the reason emptied by the exchange, so a later click does not report them
        // again.
        if (FNoDevices) {
          QString message = ConfigText(360, FLanguage);
          if (!FNoDevicesReason.isEmpty()) message += QLatin1Char('\n') + std::exchange(FNoDevicesReason, {});
          main_.DisplayMessageBox(1, message, 1);
          FNoDevices = false;
          return false;
        }
        // The wizard has reported its failure itself; the next click tries again.
        for (bool* flag : {&FSenderFailed, &FReaderFailed, &FReceiverFailed, &FWizardFailed}) {
          // Only the first raised flag is lowered, as the method returns at once.
          if (*flag) {
            *flag = false;
            return false;
          }
        }
        return true;
      },
      {[this](const QString& details) { creationFailed(details); },
       [this](const QString& details) { main_.DisplayMessageBox_(1, QString(), 1, details); }});
}

void Tadvsetup::OptionBtnClick() {
  const auto& factory = main_.Windows().interfaceOptions;
  if (!factory) return;
  OpenSetupWindow(
      *this, [&] { return factory(*this); },
      // The flag stays raised: this hub never shows the options wizard again.
      [this](QDialog*) { return !FOptionsFailed; },
      {[this](const QString& details) { creationFailed(details); },
       [this](const QString& details) { main_.DisplayMessageBox_(1, QString(), 1, details); }});
}

void Tadvsetup::comm_btnClick() {
  const auto& factory = main_.Windows().communicationWizard;
  if (!factory) return;
  OpenSetupWindow(
      *this, [&] { return factory(*this); }, [this](QDialog*) { return !FCommFailed; },
      {[this](const QString&) {
         // The details handed over are not shown here; the message is put together from two texts
         // and also kept in FErrorText.
         FErrorText = ConfigText(248, FLanguage) + ConfigText(251, FLanguage);
         main_.DisplayMessageBox(1, FErrorText, 1);
       },
       [this](const QString&) {
         FErrorText = ConfigText(253, FLanguage) + ConfigText(252, FLanguage);
         main_.DisplayMessageBox(1, FErrorText, 1);
       }});
}
