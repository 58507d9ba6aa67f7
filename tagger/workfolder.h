#pragma once

#include <QDir>
#include <QString>

#include <string>

// The tagger's own folder for LibreOffice's runs,
// "<temporary folder>/mentavo-tagger-XXXXXX", 0700 (no blank in its name, which
// LibreOffice's profile path cannot take). The lock file "owner.lock"
// inside holds the tagger's process number and stays locked while the folder is
// in use, so a later tagger can tell for certain what a killed one left.
namespace tagger {

class WorkFolder {
 public:
  // In `parent`; not valid when it cannot be made there.
  explicit WorkFolder(const QString& parent = QDir::tempPath());
  // Removes the folder with all it holds.
  ~WorkFolder();
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  bool isValid() const { return lock_ >= 0; }
  QString path() const;
  QString filePath(const QString& name) const;

  static constexpr const char* kPrefix = "mentavo-tagger-";
  static constexpr const char* kLockName = "owner.lock";

 private:
  std::string path_;
  int lock_ = -1;
};

// Removes from `parent` the work folders that taggers of this user left when
// they were killed: only folders of the pattern (never a link), this user's
// own and writable by no one else, whose lock file is a regular file of this
// user with one name, not locked, naming a process that no longer runs.
// Anything else stays, whatever its name. Errors are ignored.
void removeAbandonedWorkFolders(const QString& parent = QDir::tempPath());

}  // namespace tagger
