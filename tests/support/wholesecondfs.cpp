/*
 * Makes a small ext4 image beside the folder, mounts it there and takes both away again on
 * destruction. The programs run in turn, each only if the one before succeeded, so the first
 * failure is the reason kept.
 */
#include "support/wholesecondfs.h"

#include <QProcess>
#include <QStringList>

#include <sys/mount.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Empty when the program ran and succeeded, else what went wrong.
std::string run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  // False also when the program could not be started, not only after 60 seconds.
  if (!process.waitForFinished(60000)) return program.toStdString() + " did not run: " + process.errorString().toStdString();
  if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) return {};
  return program.toStdString() + " failed: " + process.readAll().trimmed().toStdString();
}

}  // namespace

WholeSecondFileSystem::WholeSecondFileSystem(const std::string& folder)
    : folder_(folder), image_(folder + ".ext4") {
  const QString image = QString::fromStdString(image_);
  reason_ = run("truncate", {"-s", "8M", image});
  // Inodes of 128 bytes have no room for the nanosecond part of the times.
  if (reason_.empty()) reason_ = run("mkfs.ext4", {"-q", "-F", "-I", "128", image});
  if (reason_.empty()) reason_ = run("mount", {"-o", "loop", image, QString::fromStdString(folder_)});
  mounted_ = reason_.empty();
}

// MNT_DETACH lets the unmount succeed while files are still open.
WholeSecondFileSystem::~WholeSecondFileSystem() {
  // The loop device goes with the mount that made it.
  if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  ::unlink(image_.c_str());
}

}  // namespace testsupport
