#pragma once

#include "support/tempfolder.h"
#include "support/tempregistry.h"

#include <string>

namespace testsupport {

// A configurator installation of a test's own: a data root (the media
// client's data folder is "<root>/quorvane/Client/", created by the first
// writeData), an empty registry, and a program folder holding copies of the
// configurator's resources: pictures, sound and the two settings templates.
class ConfiguratorInstallation {
 public:
  ConfiguratorInstallation();

  std::string programFolder() const { return program_.path() + "/"; }
  std::string dataFolder() const;
  std::string dataFile(const std::string& name) const { return dataFolder() + name; }
  void writeData(const std::string& name, const std::string& bytes) const;
  std::string readData(const std::string& name) const;
  bool hasData(const std::string& name) const;

  void writeProgramFile(const std::string& name, const std::string& bytes) const;
  void removeProgramFile(const std::string& name) const;
  // Both settings files in the data folder, as a first start leaves them.
  void installSettings(const std::string& configText = "", const std::string& routeText = "[ROUTING]\r\n") const;
  // The program folder's templates, which hold every key, copied to the data
  // folder; then single keys changed or removed.
  void installTemplates() const;
  void setKey(const std::string& section, const std::string& key, const std::string& value) const;
  void removeKey(const std::string& section, const std::string& key) const;
  // "[SOFTWARE\Quorvane\client]" and the like, as registry.ini text.
  void setRegistry(const std::string& iniText) const { registry_.install(iniText); }

 private:
  TempFolder root_;
  TempFolder program_;
  ScopedEnv dataRoot_;
  TempRegistry registry_;
};

// The template files the build lays beside the program.
std::string configuratorResource(const std::string& name);

}  // namespace testsupport
