/*
 * Runs the main window from its start to the boxes and setup windows it opens. The constructor
 * builds the buttons from one table, then FormCreate loads the picture, opens the settings store,
 * takes the language from it and applies the registry lock. The first show puts title and buttons
 * into that language. Setup windows go through OpenSetupWindow with a factory, a success test and
 * two failure handlers, which report through the same message boxes. A start that must not go on
 * only sets endAsked_, which main() reads after construction.
 */
#include "configurator/mainwindow.h"

#include "configurator/configtexts.h"
#include "configurator/hub.h"
#include "configurator/look.h"
#include "configurator/messageboxes.h"
#include "configurator/picture.h"
#include "configurator/windowopener.h"
#include "foundation/scrambler.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/privatefolder.h"
#include "platform/registry.h"
#include "serverlink/tunnel/httpconn.h"

#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <charconv>
#include <stdexcept>

#ifndef SETUVIA_VERSION
#define SETUVIA_VERSION "0.0.0.0"
#endif

namespace {

// Set by the constructor and cleared by the destructor, so Client_Configuator() gives null outside
// the window's life.
TClient_Configuator* gMainWindow = nullptr;

// The title until FormShow sets the one from the texts; the plain system boxes use it throughout.
const QString kProductTitle = QStringLiteral("QuorVane") + QChar(0x2122) + QStringLiteral(" -Client Configurator");

QString fromBytes(const std::string& bytes) { return platform::fromCodePage(bytes); }

// A registry value as the class library converts it: a decimal number with an
// optional sign, else a conversion error.
int registryInteger(const std::string& text) {
  int value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // std::from_chars takes a minus sign but no plus, so a leading plus is stepped over: "+5" gives
  // 5.
  if (first != last && *first == '+') ++first;
  const auto [end, error] = std::from_chars(first, last, value);
  // The number must use up the whole text: "12x" stops at the x and is refused, and so is a value
  // too large for an int.
  if (text.empty() || error != std::errc() || end != last)
    throw std::runtime_error("'" + text + "' is not a valid integer value");
  return value;
}

}  // namespace

TClient_Configuator* Client_Configuator() { return gMainWindow; }

// The constructor, FormShow and applySetupLock all walk this table, so a button's text, place and
// lock are decided here alone. The order is the order on screen, and the last field tells which
// buttons the GuiBP lock disables.
const TClient_Configuator::ButtonSpec TClient_Configuator::kButtons[5] = {
    {&TClient_Configuator::advsetup_btn, "advsetup_btn", 406, true},
    {&TClient_Configuator::advsetup_audvid_btn, "advsetup_audvid_btn", 128, false},
    {&TClient_Configuator::advsetup_typic_btn, "advsetup_typic_btn", 130, true},
    {&TClient_Configuator::advsetup_nontypic_btn, "advsetup_nontypic_btn", 131, true},
    {&TClient_Configuator::exitbtn, "exitbtn", 393, false},
};

TClient_Configuator::TClient_Configuator(std::string programFolder, ConfiguratorWindows windows)
    : QWidget(nullptr, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      programFolder_(std::move(programFolder)),
      windows_(std::move(windows)) {
  // Set before anything else, so that code run by FormCreate below can already reach the window
  // through Client_Configuator().
  gMainWindow = this;
  setObjectName(QStringLiteral("Client_Configuator"));
  setWindowTitle(kProductTitle);
  paintWhite(this);

  Image5 = new TImage(this);
  Image5->setObjectName(QStringLiteral("Image5"));
  connect(Image5, &TImage::doubleClicked, this, &TClient_Configuator::versioninfo);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(40, 86, 40, 24);
  layout->setSpacing(9);
  for (const ButtonSpec& spec : kButtons) {
    // The language is not known yet, so the buttons start with the texts of index 0; FormShow
    // replaces them once the store has been read.
    auto* button = new QPushButton(ConfigText(spec.textId, 0), this);
    button->setObjectName(QLatin1String(spec.name));
    styleConfiguratorButton(button);
    if (spec.button == &TClient_Configuator::exitbtn) layout->addSpacing(10);
    layout->addWidget(button);
    // Fills the named member through its pointer. The connections below use those members, so they
    // must come after this loop.
    this->*spec.button = button;
  }
  layout->addStretch(1);
  // The layout grows the window when a language needs more room.
  resize(378, 307);

  connect(advsetup_btn, &QPushButton::clicked, this, &TClient_Configuator::advsetup_btnClick);
  // The factory is looked up at the click, and each of these three buttons hands over its own
  // failure flag.
  connect(advsetup_audvid_btn, &QPushButton::clicked, this,
          [this] { openMainWindowFactory(windows_.devicePage, FConfigFailed); });
  connect(advsetup_typic_btn, &QPushButton::clicked, this,
          [this] { openMainWindowFactory(windows_.typicalSetup, FTypicalFailed); });
  connect(advsetup_nontypic_btn, &QPushButton::clicked, this,
          [this] { openMainWindowFactory(windows_.advancedSetup, FNonTypicalFailed); });
  connect(exitbtn, &QPushButton::clicked, this, &QWidget::close);

  // Must stay last: it loads the picture into Image5 and may disable buttons, so these have to
  // exist.
  FormCreate();
}

TClient_Configuator::~TClient_Configuator() {
  // Clears the pointer only if it still names this window, so the end of an older window cannot
  // hide a newer one.
  if (gMainWindow == this) gMainWindow = nullptr;
}

void TClient_Configuator::FormCreate() {
  FGuiBlocked = false;
  try {
    OPAQUE_InitTF();
    const QString background = QString::fromStdString(programFolder_) + QStringLiteral("Configurator/Generic.bmp");
    // A missing picture is passed over without a word; one that exists but does not load is
    // reported, and the start goes on.
    if (QFileInfo(background).isFile()) {
      QString error;
      if (!Image5->LoadPicture(background, error))
        DisplayMessageBox_(1, QStringLiteral("Error loading resource"), 1, error);
    }
    FErrorText.clear();
    createStore();
    // Null when createStore gave up. The language then stays 0 and FVersionInfo empty.
    if (FIniManager) {
      FIniManager->Load();
      reportUnreadablePasswords();
      const int stored = FIniManager->LANGUAGE.INDEX;
      // Only 0 to 3 are taken as stored: 3 stays 3, while -1 or 7 becomes 1.
      FLanguage = stored >= 0 && stored <= 3 ? stored : 1;
      FVersionInfo = QStringLiteral(SETUVIA_VERSION);
    }
  } catch (const std::exception& e) {
    // FLanguage is still 0 here if the failure came before the stored language was read.
    FErrorText = ConfigText(299, FLanguage) + ConfigText(252, FLanguage);
    DisplayMessageBox_(1, FErrorText, 1, fromBytes(e.what()));
  }
  // The lock holds whatever failed before it: a failed start must not open
  // the setup to a user the installation locked out.
  applySetupLock();
}

void TClient_Configuator::createStore() {
  // Folders an earlier version left open are made private; one that another
  // user holds stops the start, as the settings in it cannot be trusted.
  for (const std::string& folder : {platform::vendorFolder(), platform::clientDataFolder()}) {
    // An empty answer means the folder was claimed; otherwise the text is the reason, shown as the
    // box's details.
    if (const std::string why = platform::claimPrivateFolders(folder); !why.empty()) {
      DisplayMessageBox_(1,
                         QStringLiteral("A data folder cannot be trusted: another user could have changed the "
                                        "settings kept there. Quitting the application"),
                         1, QFile::decodeName(why.c_str()));
      // Returning here leaves FIniManager null, so no settings are read from the refused folder.
      endAsked_ = true;
      return;
    }
  }
  // The store reaches the user only through these two callbacks. The second does not quit by
  // itself, since the message loop is not running during construction.
  TIniManager::Host host{
      [this](const std::string& text) { QMessageBox::warning(this, kProductTitle, fromBytes(text)); },
      [this] { endAsked_ = true; }};
  try {
    FIniManager = std::make_unique<TIniManager>(programFolder_, std::move(host));
  } catch (const std::exception&) {
    // The failure ends here: FormCreate goes on without a store and still applies the lock.
    FErrorText = ConfigText(248, FLanguage) + ConfigText(256, FLanguage);
    DisplayMessageBox(1, FErrorText, 1);
    return;
  }
  // The language is not known yet: these two are always English.
  if (FIniManager->ConfigFound == 0) DisplayMessageBox(1, ConfigText(254, 0), 1);
  if (FIniManager->RouteFound == 0) DisplayMessageBox(1, ConfigText(255, 0), 1);
}

void TClient_Configuator::reportUnreadablePasswords() {
  if (FIniManager->UnreadablePasswords.empty()) return;
  QString keys;
  // Joins the keys with commas, so that several unreadable passwords give one box.
  for (const std::string& key : FIniManager->UnreadablePasswords)
    keys += (keys.isEmpty() ? QString() : QStringLiteral(", ")) + fromBytes(key);
  DisplayMessageBox(3,
                    QStringLiteral("The stored password %1 cannot be read: it is taken as empty, and the "
                                   "file keeps its value until a new password is saved.")
                        .arg(keys),
                    1);
}

// A missing key or value means no lock, and so does any number up to 0: "1" locks, "0" and "-1" do
// not.
bool TClient_Configuator::ReadGuiBlocked() {
  namespace registry = platform::registry;
  try {
    if (!registry::keyExists(registry::kQuorvaneClientKey)) return false;
    const auto value = registry::readString(registry::kQuorvaneClientKey, "GuiBP");
    return (value ? registryInteger(*value) : 0) > 0;
  } catch (const std::exception& e) {
    DisplayMessageBox(1, fromBytes(e.what()), 1);
    return false;
  }
}

// Only disables, never enables, so it relies on the buttons being in their fresh, enabled state.
void TClient_Configuator::applySetupLock() {
  FGuiBlocked = ReadGuiBlocked();
  if (!FGuiBlocked) return;
  for (const ButtonSpec& spec : kButtons)
    if (spec.lockedByGuiBP) (this->*spec.button)->setEnabled(false);
}

void TClient_Configuator::showEvent(QShowEvent* event) {
  // Spontaneous show events come from the window system, for example when a minimised window is
  // restored; only a show asked for by the program sets texts and size.
  if (!event->spontaneous()) FormShow();
  QWidget::showEvent(event);
}

// Without a store the constructor's title and texts stay. Width and height are each the larger of
// design and need: a layout asking for 420 by 290 gives 420 by 307.
void TClient_Configuator::FormShow() {
  if (FIniManager) {
    setWindowTitle(ConfigText(0, FLanguage));
    for (const ButtonSpec& spec : kButtons) (this->*spec.button)->setText(ConfigText(spec.textId, FLanguage));
  }
  // The user does not resize a single border; the language's texts and the
  // screen's fonts may still need more room than the design's size.
  setFixedSize(QSize(378, 307).expandedTo(layout()->totalMinimumSize()));
}

// A new box for each message, shown modally in the window's language and
// freed; its own failures fall back to the plain system box.
template <class Box>
int TClient_Configuator::runBox(const std::function<Box*()>& create, const char* creationFailed,
                                const char* showFailed) {
  // Creating and showing have separate try blocks, so each failure gets its own text. The fallback
  // is QMessageBox, as another call to runBox could fail in the same way.
  Box* box = nullptr;
  try {
    box = create();
  } catch (const std::exception&) {
    QMessageBox::critical(this, kProductTitle, QString::fromLatin1(creationFailed));
    return -1;
  }
  try {
    // The box is given the language after its construction but before exec() shows it.
    box->FLanguage = FLanguage;
    box->exec();
    // The answer is read before the box that holds it is deleted.
    const int result = box->clickType;
    delete box;
    return result;
  } catch (const std::exception&) {
    delete box;
    QMessageBox::critical(this, kProductTitle, QString::fromLatin1(showFailed));
    return -1;
  }
}

int TClient_Configuator::DisplayMessageBox(int kind, const QString& message, int buttons) {
  return runBox<TMSGBOX>([&] { return new TMSGBOX(this, kind, message, buttons, ConfigText(0, FLanguage)); },
                         "Error in DisplayMessageBox creation ", "Error in DisplayMessageBox Window creation");
}

int TClient_Configuator::DisplayMessageBox_(int kind, const QString& message, int buttons, const QString& details) {
  return runBox<TMSGBOX_>([&] { return new TMSGBOX_(this, kind, message, buttons, details); },
                          "Error in DisplayMessageBox_ creation ", "Error in DisplayMessageBox_ window creation ");
}

// Reached by a double click on the picture. Without the registry key the pack version shows "-"
// and the kind stays empty; with the key, a missing value shows "-" for either.
void TClient_Configuator::versioninfo() {
  namespace registry = platform::registry;
  std::string packVer = "-";
  std::string kind;
  if (registry::keyExists(registry::kQuorvaneKey)) {
    packVer = registry::readString(registry::kQuorvaneKey, "PackVer").value_or("-");
    kind = registry::readString(registry::kQuorvaneKey, "Kind").value_or("-");
  }
  std::string tunnelVersion;
  // A tunnel that fails leaves its version blank, and the other lines are still shown.
  try {
    THTTPConn tunnel;
    tunnelVersion = tunnel.GetVersion();
  } catch (const std::exception&) {
    tunnelVersion.clear();
  }
  // runBox answers the box's own failures, so this catch serves the building of the text.
  try {
    // The labels are English whatever the language.
    const QString lines[] = {
        ConfigText(243, 0) + fromBytes(packVer), ConfigText(244, 0) + QStringLiteral("20120914"),
        ConfigText(362, 0) + fromBytes(kind),    ConfigText(245, 0) + FVersionInfo,
        ConfigText(246, 0) + QStringLiteral("17/12/2013"), ConfigText(247, 0) + fromBytes(tunnelVersion),
    };
    QStringList text(std::begin(lines), std::end(lines));
    DisplayMessageBox(2, text.join(QLatin1Char('\n')), 1);
  } catch (const std::exception&) {
    DisplayMessageBox(1, ConfigText(257, FLanguage), 1);
  }
}

// No failure flag is consulted for this window, so its success test accepts it as it is. The first
// handler shows the technical details, the second only the text.
void TClient_Configuator::advsetup_btnClick() {
  OpenSetupWindow(
      *this, [this] { return new Tadvsetup(*this); }, [](QDialog*) { return true; },
      {[this](const QString& details) {
         FErrorText = ConfigText(248, FLanguage) + ConfigText(250, FLanguage);
         DisplayMessageBox_(1, FErrorText, 1, details);
       },
       [this](const QString&) {
         FErrorText = ConfigText(249, FLanguage) + ConfigText(252, FLanguage);
         DisplayMessageBox(1, FErrorText, 1);
       }});
}

void TClient_Configuator::openMainWindowFactory(const std::function<QDialog*(TClient_Configuator&)>& factory,
                                                bool& failed) {
  // With no factory set, the click does nothing.
  if (!factory) return;
  // The flag is captured by reference, so the test sees its value at the time of the check. A
  // window without the FSenderFailed property reads as false and passes.
  OpenSetupWindow(
      *this, [&] { return factory(*this); },
      // The device page also reports a media sender it could not create.
      [&failed](QDialog* window) { return !failed && !(window && window->property("FSenderFailed").toBool()); },
      {[this](const QString& details) { DisplayMessageBox_(1, QString(), 1, details); },
       [this](const QString& details) { DisplayMessageBox(1, details, 1); }});
}
