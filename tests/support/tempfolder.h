#pragma once

#include <QByteArray>
#include <QTemporaryDir>
#include <string>

namespace testsupport {

// A private folder for one test, removed with it.
class TempFolder {
 public:
  TempFolder();
  std::string path() const;                      // without a trailing '/'
  std::string file(const std::string& name) const;  // path() + "/" + name
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;  // empty when missing

 private:
  QTemporaryDir dir_;
};

// Sets an environment variable for the lifetime of the object, then restores it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  QByteArray name_;
  QByteArray old_;
  bool had_;
};

}  // namespace testsupport
