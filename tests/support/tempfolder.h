#pragma once

#include <QByteArray>
#include <QTemporaryDir>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>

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

// The process's umask for the lifetime of the object.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

}  // namespace testsupport
