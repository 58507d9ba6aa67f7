/*
 * Helpers for building the setup windows and for moving values between their controls and the
 * settings files. A window adds the background first and later hands its finished pages to
 * LayOutSetupWindow, which puts the buttons beneath them. Stored bytes pass through fromSetting on
 * their way to a control and through toSetting on the way back, while number edits are read by
 * EditNumber and NumberSetting.
 */
#include "configurator/setupwindow.h"

#include "configurator/configtexts.h"
#include "configurator/look.h"
#include "configurator/mainwindow.h"
#include "configurator/picture.h"
#include "foundation/utility.h"
#include "platform/codepage.h"
#include "platform/paths.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// Drops the keys UT_keycheck drops; control keys pass.
class DigitKeys : public QObject {
 public:
  using QObject::QObject;

 protected:
  // The filter sees a key press before the edit does, and returning true swallows it.
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Shortcuts such as Ctrl+V are not typed characters.
    if (event->type() == QEvent::KeyPress &&
        !(static_cast<QKeyEvent*>(event)->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
      const QString text = static_cast<QKeyEvent*>(event)->text();
      for (const QChar c : text) {
        // A character beyond ASCII is tested as 'x', because cutting it to one byte could make a
        // digit of it: U+0131 would become 0x31, which is '1'. UT_keycheck marks a refused key by
        // setting it to 0.
        char key = c.unicode() < 0x80 ? static_cast<char>(c.unicode()) : 'x';
        UT_keycheck(key);
        if (key == 0) return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

TClient_Configuator& ConfiguratorMain() {
  TClient_Configuator* main = Client_Configuator();
  if (!main) throw std::runtime_error("the configurator's main window does not exist");
  return *main;
}

TImage* AddBackgroundPicture(QWidget& window, TClient_Configuator& main) {
  paintWhite(&window);
  // The window owns the picture as its child. It is returned even when no bitmap is found, so
  // callers get a widget either way.
  auto* image = new TImage(&window);
  image->setObjectName(QStringLiteral("Image1"));
  QObject::connect(image, &TImage::doubleClicked, &main, &TClient_Configuator::versioninfo);
  const QString background = QString::fromStdString(main.ProgramFolder()) + QStringLiteral("Configurator/Generic.bmp");
  if (QFileInfo(background).isFile()) {
    QString error;
    if (!image->LoadPicture(background, error))
      main.DisplayMessageBox_(1, QStringLiteral("Error loading resource"), 1, error);
  }
  return image;
}

QPushButton* SetupButton(QWidget* parent, const char* name) {
  auto* button = named<QPushButton>(parent, name);
  styleConfiguratorButton(button);
  // Push buttons in a dialog are auto-default unless told otherwise, and Enter in an edit would
  // then press one.
  button->setAutoDefault(false);
  return button;
}

SetupButtons LayOutSetupWindow(QWidget& window, QTabWidget* pages, const char* okName) {
  const SetupButtons b{SetupButton(&window, okName), SetupButton(&window, "adv_ok"),
                       SetupButton(&window, "adv_cancel"), SetupButton(&window, "adv_reset")};
  b.ok->setText(QStringLiteral("OK"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(b.adv_reset);
  buttons->addStretch(1);
  for (QPushButton* button : {b.ok, b.adv_ok, b.adv_cancel}) buttons->addWidget(button);
  // Giving the layout its window installs it there, and the window becomes parent of the pages.
  auto* layout = new QVBoxLayout(&window);
  paintWhite(pages);
  layout->setContentsMargins(14, 14, 14, 14);
  layout->addWidget(pages);
  layout->addLayout(buttons);
  return b;
}

void SetCaption(QWidget* control, const QString& text) {
  // QAbstractButton takes in push buttons, check boxes and radio buttons alike. A control of
  // another class keeps what it shows.
  if (auto* label = qobject_cast<QLabel*>(control)) label->setText(text);
  else if (auto* box = qobject_cast<QGroupBox*>(control)) box->setTitle(text);
  else if (auto* button = qobject_cast<QAbstractButton*>(control)) button->setText(text);
}

QString fromSetting(const std::string& bytes) { return platform::fromCodePage(bytes); }

std::string toSetting(const QString& text) { return platform::toCodePage(text); }

// Half again the usual width of an edit: about 25 characters.
void MakeNameEdit(QLineEdit* edit) { edit->setMinimumWidth(edit->sizeHint().width() * 3 / 2); }

void ShowFromTheStart(const QWidget& window) {
  // Setting a text leaves the cursor at its end, which scrolls a long text so that its beginning
  // is hidden.
  for (QLineEdit* edit : window.findChildren<QLineEdit*>()) edit->setCursorPosition(0);
}

void MakeNumberEdit(QLineEdit* edit, int maxLength) {
  // The edit is the filter's parent, so the two are deleted together.
  edit->installEventFilter(new DigitKeys(edit));
  if (maxLength > 0) edit->setMaxLength(maxLength);
}

std::optional<int> EditNumber(const QLineEdit* edit) {
  const QString text = edit->text().trimmed();
  bool ok = false;
  // The conversion also fails when the number does not fit an int, so "99999999999" gives nothing,
  // just as a blank edit does.
  const int value = text.toInt(&ok);
  if (!ok) return std::nullopt;
  return value;
}

std::string NumberSetting(const QLineEdit* edit) {
  const std::optional<int> value = EditNumber(edit);
  // Going through the number drops blanks and leading zeros: " 0060 " is stored as "60".
  return value ? std::to_string(*value) : toSetting(edit->text());
}

QString RangeMessage(int fieldText, int rangeText, int language) {
  return ConfigText(377, language) + ConfigText(fieldText, language) + ConfigText(rangeText, language);
}

QString SaveFailure(int language, const std::exception& failure) {
  // Trimming removes a blank at the end of the text, which would otherwise stand before the line
  // break.
  return ConfigText(320, language).trimmed() + QLatin1Char('\n') + fromSetting(failure.what());
}

QString SkinFolder() { return QString::fromStdString(platform::clientDataFolder()) + QStringLiteral("med/"); }

QStringList ListSkinFolders(const QString& folder) {
  return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
}
