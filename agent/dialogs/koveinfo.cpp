/*
 * Shows the product, package and program versions with a link to the maker's site, and also serves
 * as the receiver for a second copy of the agent. The constructor lays out the texts over a
 * background picture, fills them, and at the end creates the message listener, which lives as long
 * as the box. UpdateGuiForSelectedLanguage composes the whole text anew, reading the registry
 * again. The link is a plain label, whose mouse release the event filter turns into XjqLinkClick.
 */
#include "agent/dialogs/koveinfo.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "agent/forms.h"
#include "agent/tam.h"
#include "foundation/settings.h"
#include "foundation/texts.h"
#include "platform/codepage.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/windowmessage.h"

#ifndef QUORVANE_AGENT_VERSION
// A build that does not define the version gets an empty one, and the text then leaves out both
// the version line and the file date.
#define QUORVANE_AGENT_VERSION ""
#endif

namespace {

constexpr const char* kPackageKey = "SOFTWARE\\Quorvane";

// A missing key and a missing value both read "-". A value that exists but is empty is shown as
// empty.
QString RegistryValue(const char* name) {
  if (!platform::registry::keyExists(kPackageKey)) return QStringLiteral("-");
  const auto value = platform::registry::readString(kPackageKey, name);
  return value ? platform::fromCodePage(*value) : QStringLiteral("-");
}

}  // namespace

TKOVEINFO::TKOVEINFO() : TAgentForm("KOVEINFO") {
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // A single-border box: as large as its texts, no larger.
  column->setSizeConstraint(QLayout::SetFixedSize);
  std::tie(TitlePanel, Image1, PanelTitle) = AddTitleBand(column);

  InfoBox = Named(new QGroupBox(this), "InfoBox");
  auto* infoBox = new QVBoxLayout(InfoBox);
  InfoPanel = Named(new QWidget(InfoBox), "InfoPanel");
  infoBox->addWidget(InfoPanel);
  auto* stack = new QStackedLayout(InfoPanel);
  // StackAll keeps both children visible, one over the other, where the default mode would show
  // one at a time. The raise below keeps the texts in front of the picture.
  stack->setStackingMode(QStackedLayout::StackAll);
  InfPanel = Named(new QWidget(InfoPanel), "InfPanel");
  QVBackGround = Named(new QLabel(InfoPanel), "QVBackGround");
  QVBackGround->setScaledContents(true);
  // The picture fills the body; the texts decide its size.
  QVBackGround->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  stack->addWidget(InfPanel);
  stack->addWidget(QVBackGround);
  InfPanel->raise();
  auto* body = new QVBoxLayout(InfPanel);
  ImgPanel = Named(new QWidget(InfPanel), "ImgPanel");
  auto* logo = new QHBoxLayout(ImgPanel);
  Image2 = Named(new QLabel(ImgPanel), "Image2");
  // The fixed size holds the logo's place even when no picture could be loaded.
  Image2->setFixedSize(158, 96);
  logo->addWidget(Image2, 0, Qt::AlignHCenter);
  body->addWidget(ImgPanel);
  SM = Named(new QGroupBox(QLatin1String(TAM::kCaption), InfPanel), "SM");
  auto* sm = new QVBoxLayout(SM);
  About_lab = Named(new QLabel(SM), "About_lab");
  About_lab->setWordWrap(true);
  About_lab->setAlignment(Qt::AlignLeading | Qt::AlignTop);
  About_lab->setMinimumWidth(300);
  XjqLink = Named(new QLabel(QString::fromLatin1(kMakerSite), SM), "XjqLink");
  XjqLink->setCursor(Qt::PointingHandCursor);
  // A QLabel has no clicked signal, so the mouse is watched through the event filter.
  XjqLink->installEventFilter(this);
  sm->addWidget(About_lab);
  sm->addSpacing(6);
  sm->addWidget(XjqLink);
  body->addWidget(SM);
  column->addWidget(InfoBox, 1);
  FinishControls();

  // The logo lies in the skin's folder, beside the program unless the main window names another.
  const std::string resources =
      AM ? AM->resourcepath : QCoreApplication::applicationDirPath().toStdString() + "/Resource/";
  Quietly([&] { Image2->setPixmap(SkinPicture(resources + "InfoImage/infologo.bmp")); });
  setWindowTitle(CaptionOf(145));
  if (AM) {
    Quietly([this] {
      Image1->setPixmap(QPixmap(AM->symbolpathinfo()));
      QVBackGround->setPixmap(QPixmap(QString::fromStdString(AM->bgimagepath)));
    });
  }
  Quietly([this] { UpdateGuiForSelectedLanguage(Lang); });
  Quietly([this] { SetGUI(); });
  // The handler captures nothing and looks at the global AM anew for each message, so it depends
  // neither on this box nor on a main window that existed when it was made. The answer is 0
  // whether or not the message was acted on.
  _listener = std::make_unique<platform::WindowMessageListener>(
      kWindowClass, [](const platform::WindowMessage& message) -> std::int32_t {
        // Only the tray icon's double click of another copy restores the window.
        if (message.message == TAM::WM_AGENT_TRAY && message.lParam == TAM::kTrayDoubleClick && AM)
          AM->Icontray(message.lParam);
        return 0;
      });
}

// Defined here and not in the header, because the header only declares WindowMessageListener and
// the unique_ptr needs the complete type to delete it.
TKOVEINFO::~TKOVEINFO() = default;

bool TKOVEINFO::ListensForOtherCopies() const { return _listener && _listener->isListening(); }

void TKOVEINFO::UpdateGuiForSelectedLanguage(int language) {
  Lang = language;
  PanelTitle->setText(MSG_LKoveMsgStr(144, language));
  const QString crlf = QStringLiteral("\r\n");
  QString text = crlf + QStringLiteral("  ") + crlf + crlf;
  text += MSG_LKoveMsgStr(90, language) + RegistryValue("PackVer") + crlf;
  text += MSG_LKoveMsgStr(89, language) + QLatin1String(TAM::kInternalVersion) + crlf;
  text += MSG_LKoveMsgStr(231, language) + RegistryValue("Kind") + crlf;
  const QString version = QStringLiteral(QUORVANE_AGENT_VERSION);
  const QFileInfo program(QCoreApplication::applicationFilePath());
  // Both lines need a known version and a program file that can be found. The date is the file's
  // last modification, written in the system's short format and not in the agent's language.
  if (!version.isEmpty() && program.exists()) {
    text += MSG_LKoveMsgStr(87, language) + version + crlf;
    text += MSG_LKoveMsgStr(88, language) +
            QLocale::system().toString(program.lastModified(), QLocale::ShortFormat) + crlf;
  }
  text += crlf + QStringLiteral("\u00A9 Quorvane. All rights reserved.") + crlf +
          QStringLiteral("quorvaneHovrel is a trademark of Quorvane.");
  // The layout's fixed size constraint makes the window follow this text, so a longer language
  // gives a larger box.
  About_lab->setText(text);
  setLayoutDirection(language == language::Arabic ? Qt::RightToLeft : Qt::LeftToRight);
}

void TKOVEINFO::SetGUI() {
  QFont link = Verdana(_FontSize - 1, true);
  link.setUnderline(true);
  XjqLink->setFont(link);
  About_lab->setFont(Verdana(_FontSize - 1));
  SM->setFont(Verdana(_FontSize));
  PanelTitle->setFont(Verdana(_FontSize + 5));
}

void TKOVEINFO::showEvent(QShowEvent* event) {
  TAgentForm::showEvent(event);
  // Read at each showing, so a changed setting counts from the next opening. Without a settings
  // store the link keeps the visibility it had.
  if (AM && AM->_IniMngKOVE) XjqLink->setVisible(AM->_IniMngKOVE->xjq_link > 0);
}

// The release of whichever mouse button opens the site, and returning true ends the event here.
// Events of other kinds or other widgets go on to the base class.
bool TKOVEINFO::eventFilter(QObject* watched, QEvent* event) {
  if (watched == XjqLink && event->type() == QEvent::MouseButtonRelease) {
    XjqLinkClick();
    return true;
  }
  return TAgentForm::eventFilter(watched, event);
}

void TKOVEINFO::XjqLinkClick() { platform::processRunner().openUrl(QString::fromLatin1(kMakerSite)); }
