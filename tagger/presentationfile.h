#pragma once

#include "tagger/slidepart.h"
#include "tagger/xmldocument.h"
#include "tagger/zippackage.h"

#include <QSizeF>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

// An open presentation (.pptx), seen through the calls the tagger makes of a
// presentation program's object model: its slides in show order, the shapes on
// them, Save and SaveCopyAs. Changes stay in memory until a save writes them.
namespace tagger {

class PresentationFile;
class Slide;

// A shape on a slide; good until the next change adds or deletes a shape.
class Shape {
 public:
  QString Text() const;
  void setText(const QString& text);
  void setName(const QString& name);
  void setVisible(bool visible);
  void Delete();

 private:
  friend class Slide;
  Shape(Slide& slide, int number) : slide_(&slide), number_(number) {}
  Slide* slide_;
  int number_;
};

class Slide {
 public:
  // Its place among all slides, hidden ones counted, from 1.
  int SlideNumber() const { return number_; }
  bool hidden() const { return part_.hidden(); }
  // Shapes.Item(name): the first shape of that name on the slide.
  std::optional<Shape> Item(const QString& name);
  // Shapes.AddTextbox; sizes in points.
  Shape AddTextbox(int orientation, double left, double top, double width, double height);
  // What the preview draws, placeholders placed as their layout places them.
  std::vector<ShapeOutline> outlines() const;

  const std::string& bytes() const { return part_.bytes(); }

 private:
  friend class PresentationFile;
  friend class Shape;
  Slide(int number, SlidePart part, std::string entry, std::vector<ShapeOutline> inherited);

  int number_;
  SlidePart part_;
  std::string entry_;  // the zip entry it is stored in
  std::string saved_;  // its bytes as the file on disk holds them
  std::vector<ShapeOutline> inherited_;  // placeholders of its layout, then of its master
};

// What a save or a copy writes, taken from the presentation as it was then.
// It holds its own bytes, so it may run on another thread while the
// presentation goes on being used.
class PackageWrite {
 public:
  // Throws PresentationError (WriteFailed) and leaves the file as it was.
  void run(const WriteProgress& progress = {}) const;

 private:
  friend class PresentationFile;
  std::string package_;      // the file read
  std::string destination_;  // empty: the file itself
  std::map<std::string, std::string> entries_;
};

class PresentationFile {
 public:
  // Reads the package at `path`. Throws PresentationError: CompoundFile for a
  // PowerPoint 97-2003 file, Unreadable for anything else it cannot read.
  static std::unique_ptr<PresentationFile> Open(const std::string& path);

  // The path it was opened with, made absolute.
  const std::string& FullName() const { return fullName_; }
  int Count() const { return static_cast<int>(slides_.size()); }
  // Slides(n) with n from 1 to Count().
  Slide& Slides(int number) { return *slides_.at(static_cast<std::size_t>(number - 1)); }
  const Slide& Slides(int number) const { return *slides_.at(static_cast<std::size_t>(number - 1)); }
  // In EMU.
  QSizeF slideSize() const { return slideSize_; }
  bool hasUnsavedChanges() const;

  // Writes the changed slides into the file. A file that is read-only, was
  // changed on disk since it was read, or cannot be written throws (ReadOnly,
  // ChangedOnDisk, WriteFailed) and keeps both the file and the changes.
  void Save();
  // Writes the presentation with its changes to `path` in this file's format;
  // this file stays open, under its name, with its changes still to save.
  void SaveCopyAs(const std::string& path) const;

  // The two halves of Save, for a write on another thread: prepareSave makes
  // the checks of Save and takes the changes (none: nothing to write); once
  // its write has run, saved() records that the file holds them. A change
  // made meanwhile stays to be saved.
  std::optional<PackageWrite> prepareSave() const;
  void saved(const PackageWrite& write);
  // SaveCopyAs's checks, and its write.
  PackageWrite prepareCopy(const std::string& path) const;

 private:
  struct DiskState {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedNs = 0;
    bool operator==(const DiskState&) const = default;
  };
  static std::optional<DiskState> diskState(const std::string& path);
  // Stored entry names and bytes of the slides that differ from the file.
  std::map<std::string, std::string> changedEntries() const;
  void checkUnchangedOnDisk() const;

  std::string fullName_;
  std::string diskPath_;  // links resolved: the file a save replaces
  DiskState disk_;
  QSizeF slideSize_;
  std::vector<std::unique_ptr<Slide>> slides_;
};

}  // namespace tagger
