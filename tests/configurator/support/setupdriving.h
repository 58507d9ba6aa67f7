#pragma once

#include "support/installation.h"

#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

class QAbstractButton;
class QComboBox;
class QLineEdit;
class TClient_Configuator;

namespace testsupport {

// The configurator started over an installation of its own. `prepare` runs
// on the installation, its templates in place, before the main window starts.
class StartedConfigurator {
 public:
  template <class Prepare>
  explicit StartedConfigurator(Prepare prepare) {
    install.installTemplates();
    prepare(install);
    start();
  }
  StartedConfigurator() : StartedConfigurator([](ConfiguratorInstallation&) {}) {}
  ~StartedConfigurator();

  ConfiguratorInstallation install;
  std::unique_ptr<TClient_Configuator> main;

 private:
  void start();
};

// Stores the keys ("section/key" to value) in "ConfigZT.ini", the language English.
void storeInEnglish(const ConfiguratorInstallation& install, const std::map<std::string, std::string>& keys);

// What has changed in "ConfigZT.ini" since this was made, as changedKeys says.
class ClientSettingsChanges {
 public:
  explicit ClientSettingsChanges(const ConfiguratorInstallation& install);
  std::map<std::string, std::string> changed() const;

 private:
  const ConfiguratorInstallation& install_;
  std::string before_;
};

// A named child of the window; the test fails when there is none.
template <class T>
T* child(const QWidget& window, const char* name) {
  T* found = window.findChild<T*>(QLatin1String(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}

// What a user does.
void click(const QWidget& window, const char* button);
void tick(QAbstractButton* box);  // on its indicator, as a check or radio box is clicked
void type(QLineEdit* edit, const QString& text);  // replaces the text, key by key
void choose(QComboBox* list, const QString& entry);  // with the arrow keys

// Clicks the opener's button and, when a modal window of that name comes up,
// hands it to `look` and then closes it. False when no such window came up.
bool opensModally(const QWidget& opener, const char* button, const char* window,
                  const std::function<void(QWidget& shown)>& look = {});

// The keys of an INI text: "section/key", both in lower case, to the value.
std::map<std::string, std::string> iniKeys(const std::string& text);
// The keys whose values differ: key to "before -> after" ("(none)" for a missing key).
std::map<std::string, std::string> changedKeys(const std::string& before, const std::string& after);

}  // namespace testsupport
