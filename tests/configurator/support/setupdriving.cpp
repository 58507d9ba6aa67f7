/*
 * Drives the configurator through clicks and keys and compares INI texts. A click that opens a
 * modal window may not return until that window closes, so opensModally starts its timer first and
 * does its work from there. ClientSettingsChanges keeps the file's text from its construction and
 * compares it with the file as it stands at each changed() call, so it has to be made before the
 * step under test.
 */
#include "support/setupdriving.h"

#include "configurator/mainwindow.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <sstream>

namespace testsupport {

void StartedConfigurator::start() { main = std::make_unique<TClient_Configuator>(install.programFolder()); }

// Defined here because the header only declares TClient_Configuator, and unique_ptr needs the full
// type to delete it.
StartedConfigurator::~StartedConfigurator() = default;

void storeInEnglish(const ConfiguratorInstallation& install, const std::map<std::string, std::string>& keys) {
  install.setKey("LANGUAGE", "INDEX", "0");
  for (const auto& [key, value] : keys) {
    // Split at the first slash: "LANGUAGE/INDEX" gives section LANGUAGE and key INDEX. The keys
    // are stored after the language, so such an entry overrides the 0 above.
    const auto slash = key.find('/');
    install.setKey(key.substr(0, slash), key.substr(slash + 1), value);
  }
}

ClientSettingsChanges::ClientSettingsChanges(const ConfiguratorInstallation& install)
    : install_(install), before_(install.readData("ConfigZT.ini")) {}

std::map<std::string, std::string> ClientSettingsChanges::changed() const {
  return changedKeys(before_, install_.readData("ConfigZT.ini"));
}

void click(const QWidget& window, const char* button) {
  auto* b = child<QAbstractButton>(window, button);
  if (!b) return;
  EXPECT_TRUE(b->isEnabled() && b->isVisible()) << button << " cannot be clicked";
  QTest::mouseClick(b, Qt::LeftButton);
}

void tick(QAbstractButton* box) {
  ASSERT_NE(box, nullptr);
  // The click lands 7 pixels in from the leading edge: a box 100 wide is clicked at x 7, or at 93
  // in a right-to-left layout.
  const QPoint indicator = box->isRightToLeft() ? QPoint(box->width() - 7, box->height() / 2) : QPoint(7, box->height() / 2);
  QTest::mouseClick(box, Qt::LeftButton, {}, indicator);
}

void type(QLineEdit* edit, const QString& text) {
  ASSERT_NE(edit, nullptr);
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, text);
}

void choose(QComboBox* list, const QString& entry) {
  ASSERT_NE(list, nullptr);
  const int target = list->findText(entry);
  ASSERT_GE(target, 0) << entry.toStdString();
  list->setFocus();
  // In an editable list Home only moves the cursor of its text: the arrows
  // step from the entry shown.
  if (!list->isEditable()) QTest::keyClick(list, Qt::Key_Home);
  // At most one of the two loops sends keys: in an editable list showing entry 4, target 1 takes
  // three Ups. They count steps without looking at the list again, so the check after them
  // confirms the result.
  for (int i = list->currentIndex(); i > target; --i) QTest::keyClick(list, Qt::Key_Up);
  for (int i = list->currentIndex(); i < target; ++i) QTest::keyClick(list, Qt::Key_Down);
  ASSERT_EQ(list->currentIndex(), target);
}

bool opensModally(const QWidget& opener, const char* button, const char* window,
                  const std::function<void(QWidget& shown)>& look) {
  bool seen = false;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal->objectName() != QLatin1String(window) || !modal->isVisible()) return;
    // Stopped before look runs, so an event loop inside look cannot bring this up again for the
    // same window.
    poll.stop();
    seen = true;
    if (look) look(*modal);
    modal->close();
  });
  poll.start();
  click(opener, button);
  return seen;
}

std::map<std::string, std::string> iniKeys(const std::string& text) {
  std::map<std::string, std::string> keys;
  std::istringstream in(text);
  std::string line, section;
  const auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  while (std::getline(in, line)) {
    // getline leaves the carriage return of a Windows line end, which would otherwise become part
    // of the value.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 1 && line.front() == '[' && line.back() == ']') {
      section = lower(line.substr(1, line.size() - 2));
    } else if (const std::size_t eq = line.find('='); eq != std::string::npos) {
      // Split at the first equals sign, so "A=b=c" gives key a and value b=c. A repeated key keeps
      // its last value.
      keys[section + "/" + lower(line.substr(0, eq))] = line.substr(eq + 1);
    }
  }
  return keys;
}

std::map<std::string, std::string> changedKeys(const std::string& before, const std::string& after) {
  const auto a = iniKeys(before);
  const auto b = iniKeys(after);
  std::map<std::string, std::string> changed;
  const auto value = [](const std::map<std::string, std::string>& keys, const std::string& key) {
    const auto it = keys.find(key);
    return it == keys.end() ? std::string("(none)") : it->second;
  };
  // This pass finds changed and removed keys, the next one only added ones.
  for (const auto& [key, v] : a)
    if (value(b, key) != v) changed[key] = v + " -> " + value(b, key);
  for (const auto& [key, v] : b)
    if (!a.count(key)) changed[key] = "(none) -> " + v;
  return changed;
}

}  // namespace testsupport
