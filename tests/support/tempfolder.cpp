/*
 * Gives a test files in a temporary folder and environment variables that are put back afterwards.
 */
#include "support/tempfolder.h"

#include <QFile>
#include <gtest/gtest.h>

namespace testsupport {

TempFolder::TempFolder() { EXPECT_TRUE(dir_.isValid()); }

std::string TempFolder::path() const { return dir_.path().toStdString(); }

std::string TempFolder::file(const std::string& name) const { return path() + "/" + name; }

void TempFolder::write(const std::string& name, const std::string& bytes) const {
  QFile f(QString::fromStdString(file(name)));
  // A failed ASSERT leaves only this function; the calling test goes on with the failure recorded.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

std::string TempFolder::read(const std::string& name) const {
  QFile f(QString::fromStdString(file(name)));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll().toStdString();
}

// The old value is read before the body overwrites it. had_ tells an empty variable from an unset
// one, as qgetenv() answers both alike.
ScopedEnv::ScopedEnv(const char* name, const std::string& value)
    : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name)) {
  qputenv(name, QByteArray::fromStdString(value));
}

ScopedEnv::~ScopedEnv() {
  if (had_)
    qputenv(name_.constData(), old_);
  else
    qunsetenv(name_.constData());
}

}  // namespace testsupport
