/*
 * Lays out a test's files: the constructor copies four resources into the program folder, and the
 * data methods work in a folder below the temporary root. That data folder is made by the first
 * writeData, and installTemplates or installSettings puts the files there that setKey and
 * removeKey edit. Files are written as raw bytes, so line ends stay as given.
 */
#include "support/installation.h"

#include "platform/profile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace testsupport {

std::string configuratorResource(const std::string& name) {
  QFile file(QStringLiteral(CONFIGURATOR_RESOURCES "/") + QString::fromStdString(name));
  // A resource that cannot be opened fails the test without stopping it, and the result is then an
  // empty string.
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
  return file.readAll().toStdString();
}

// dataRoot_ is built from root_.path(), so root_ must stay declared before it.
ConfiguratorInstallation::ConfiguratorInstallation() : dataRoot_("QUORVANE_DATA_ROOT", root_.path()) {
  for (const char* name : {"ConfigZT.ini", "RouteZT.ini", "Configurator/Generic.bmp", "Audio/Startup.wav"})
    writeProgramFile(name, configuratorResource(name));
}

// Ends in a slash because dataFile appends the name directly.
std::string ConfiguratorInstallation::dataFolder() const { return root_.path() + "/quorvane/Client/"; }

void ConfiguratorInstallation::writeData(const std::string& name, const std::string& bytes) const {
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dataFolder())));
  QFile file(QString::fromStdString(dataFile(name)));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

std::string ConfiguratorInstallation::readData(const std::string& name) const {
  QFile file(QString::fromStdString(dataFile(name)));
  // A file that cannot be opened reads as empty, just like an empty one; hasData tells a missing
  // file apart.
  return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

bool ConfiguratorInstallation::hasData(const std::string& name) const {
  return QFile::exists(QString::fromStdString(dataFile(name)));
}

void ConfiguratorInstallation::writeProgramFile(const std::string& name, const std::string& bytes) const {
  const QString path = QString::fromStdString(program_.file(name));
  // A name may contain a folder, as "Audio/Startup.wav" does, so its parent is made first.
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

void ConfiguratorInstallation::removeProgramFile(const std::string& name) const {
  QFile::remove(QString::fromStdString(program_.file(name)));
}

void ConfiguratorInstallation::installSettings(const std::string& configText, const std::string& routeText) const {
  writeData("ConfigZT.ini", configText);
  writeData("RouteZT.ini", routeText);
}

}  // namespace testsupport

namespace testsupport {

void ConfiguratorInstallation::installTemplates() const {
  // Reads the resources themselves, not the program folder's copies, so writeProgramFile does not
  // change what is installed here. Earlier setKey changes are overwritten.
  installSettings(configuratorResource("ConfigZT.ini"), configuratorResource("RouteZT.ini"));
}

void ConfiguratorInstallation::setKey(const std::string& section, const std::string& key,
                                      const std::string& value) const {
  platform::Profile(dataFile("ConfigZT.ini")).writeString(section, key, value);
}

void ConfiguratorInstallation::removeKey(const std::string& section, const std::string& key) const {
  platform::Profile(dataFile("ConfigZT.ini")).deleteKey(section, key);
}

}  // namespace testsupport
