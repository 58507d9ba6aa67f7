/*
 * Checks that the two disk faults bite and that writing works again once they are lifted; where
 * mounting is not possible the tests skip.
 */
#include "support/diskfaults.h"
#include "support/tempfolder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using testsupport::ReadOnlyBind;
using testsupport::SmallFileSystem;
using testsupport::TempFolder;

bool Writes(const std::string& path, const QByteArray& bytes) {
  QFile f(QString::fromStdString(path));
  // QFile may buffer the bytes, so a full disk may not show before flush().
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
}

TEST(DiskFaults, AFullFileSystemRefusesAWriteUntilThereIsRoomAgain) {
  TempFolder temp;
  QDir().mkpath(QString::fromStdString(temp.file("disk")));
  // 256 KiB leaves ample room for the 64 KiB file once the filler is gone.
  SmallFileSystem disk(temp.file("disk"), 256 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  disk.fill();
  EXPECT_FALSE(Writes(temp.file("disk/a"), QByteArray(64 * 1024, 'x')));
  disk.makeRoom();
  EXPECT_TRUE(Writes(temp.file("disk/a"), QByteArray(64 * 1024, 'x')));
}

TEST(DiskFaults, AReadOnlyFileKeepsItsBytesUntilReleased) {
  TempFolder temp;
  temp.write("f", "kept");
  ReadOnlyBind bind(temp.file("f"));
  if (!bind.mounted()) GTEST_SKIP() << bind.reason();
  // The open itself fails, so Truncate never empties the file.
  EXPECT_FALSE(Writes(temp.file("f"), "lost"));
  EXPECT_EQ(temp.read("f"), "kept");
  bind.release();
  EXPECT_TRUE(Writes(temp.file("f"), "new"));
  EXPECT_EQ(temp.read("f"), "new");
}

}  // namespace
