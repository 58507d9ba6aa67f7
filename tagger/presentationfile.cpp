/*
 * Opens a .pptx package, keeps its slides in memory for editing and writes the changed ones back.
 * Open follows relationships from the package root to the presentation and from there to each
 * listed slide. A slide counts as changed while its part's bytes differ from saved_, so there is
 * no flag to maintain. Saving goes in three steps: prepareSave checks the file and copies the
 * changed bytes, run writes them, and saved records them as stored. disk_ holds the file's state
 * as last seen, and a save or copy is refused when the file no longer matches it.
 */
#include "tagger/presentationfile.h"

#include "tagger/zippackage.h"

#include "platform/ownfile.h"
#include "platform/partialfile.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace tagger {

namespace {

using Kind = PresentationError::Kind;

constexpr char kCompoundFileMagic[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
// 10 by 7.5 inches, when the presentation names no size.
const QSizeF kDefaultSlideSize(9144000, 6858000);

[[noreturn]] void fail(Kind kind, const std::string& why) { throw PresentationError(kind, why); }

// The slash stays on, so a name can be appended directly: "ppt/slides/slide1.xml" gives
// "ppt/slides/", and a name without a folder gives an empty string.
std::string folderOf(const std::string& part) {
  const std::size_t slash = part.rfind('/');
  return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// Works on the text of the path, so "." and ".." go but links are not followed.
std::string absolute(const std::string& path) {
  return QDir::cleanPath(QFileInfo(QString::fromStdString(path)).absoluteFilePath()).toStdString();
}

// `path` as the rule of the user's own files finds it: a link of the user's
// own is gone through when it names a regular file of the user's own; any
// other link, and one that names nothing, is refused with the reason.
platform::OwnName presentationAt(const std::string& path, Kind refusal) {
  platform::OwnName found = platform::findOwnName(path, platform::FilePlace::Chosen);
  // `refusal` lets opening and copying report the same problem under their own kind. A usable name
  // may still have no file, so callers check exists() where they need one.
  if (!found.usable()) fail(refusal, path + " " + found.problem());
  return found;
}

// "ppt/slides/slide1.xml" gives "ppt/slides/_rels/slide1.xml.rels". An empty part stands for the
// package itself and gives "_rels/.rels".
std::string relationshipsOf(const std::string& part) {
  const std::size_t slash = part.rfind('/');
  const std::string name = slash == std::string::npos ? part : part.substr(slash + 1);
  return folderOf(part) + "_rels/" + name + ".rels";
}

// A relationship's target as a part name: relative to the source's folder, or
// from the package root when it starts with "/".
std::string resolveTarget(const std::string& sourcePart, const std::string& target) {
  // From "ppt/slides/slide1.xml", the target "../slideLayouts/slideLayout2.xml" drops "slides" and
  // becomes "ppt/slideLayouts/slideLayout2.xml". Part names carry no leading slash.
  const std::string joined = target.starts_with('/') ? target.substr(1) : folderOf(sourcePart) + target;
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (start <= joined.size()) {
    std::size_t slash = joined.find('/', start);
    if (slash == std::string::npos) slash = joined.size();
    const std::string segment = joined.substr(start, slash - start);
    if (segment == "..") {
      // A ".." above the package root is ignored.
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    start = slash + 1;
  }
  std::string part;
  for (const std::string& s : segments) part += (part.empty() ? "" : "/") + s;
  return part;
}

struct Relationship {
  std::string type;  // the last segment of its type URI: "slide", "slideLayout", ...
  std::string target;
};

// The internal relationships of `part`, by id; none when it has no
// relationships part.
std::map<QString, Relationship> relationships(const ZipReader& zip, const std::string& part) {
  const std::string name = relationshipsOf(part);
  std::map<QString, Relationship> found;
  if (zip.entryName(name).empty()) return found;
  const std::string bytes = zip.read(name, kLargestXmlPart);
  const XmlDocument doc(bytes, name);
  for (int r : doc.childrenNamed(doc.root(), ns::kPackageRelationships, u"Relationship")) {
    const XmlElement& e = doc.at(r);
    // External targets are addresses outside the package and must not be resolved into part names.
    if (e.attribute(u"TargetMode") == QLatin1String("External")) continue;
    const QString type = e.attribute(u"Type");
    // Comparing only the last segment makes the transitional and strict forms of the type URIs
    // equal.
    found[e.attribute(u"Id")] = {type.mid(type.lastIndexOf(QLatin1Char('/')) + 1).toStdString(),
                                 resolveTarget(part, e.attribute(u"Target").toStdString())};
  }
  return found;
}

std::optional<std::string> targetOfType(const std::map<QString, Relationship>& rels, const std::string& type) {
  // The map is ordered by id as text, so among several of one type "rId10" comes before "rId2".
  for (const auto& [id, r] : rels)
    if (r.type == type) return r.target;
  return std::nullopt;
}

// The placeholders of a layout, then those of its master: what a slide's
// placeholder without a place of its own takes its place from. A layout that
// cannot be read leaves the preview without them, and the slide still opens.
std::vector<ShapeOutline> inheritedPlaceholders(const ZipReader& zip, const std::string& slidePart,
                                                std::map<std::string, std::vector<ShapeOutline>>& cache) {
  std::vector<ShapeOutline> found;
  try {
    std::string part = slidePart;
    // Each round moves `part` one step up, from slide to layout and from layout to master. The
    // layout's placeholders therefore come first in the list, and Slide::outlines prefers them.
    for (const char* type : {"slideLayout", "slideMaster"}) {
      const std::optional<std::string> next = targetOfType(relationships(zip, part), type);
      if (!next) break;
      part = *next;
      // Slides often share a layout, so its placeholders are parsed once for each opening and kept
      // by part name.
      auto cached = cache.find(part);
      if (cached == cache.end()) {
        std::vector<ShapeOutline> placeholders;
        for (ShapeOutline& o : SlidePart(zip.read(part, kLargestXmlPart), part).outlines())
          if (o.placeholder) placeholders.push_back(std::move(o));
        cached = cache.emplace(part, std::move(placeholders)).first;
      }
      found.insert(found.end(), cached->second.begin(), cached->second.end());
    }
  } catch (const PresentationError&) {
  }
  // After an error this still returns what was gathered before it, such as the layout's
  // placeholders when only the master is unreadable.
  return found;
}

bool samePlaceholderKind(const QString& a, const QString& b) {
  // Types that differ between slide and layout are folded together: "ctrTitle" matches "title",
  // and "subTitle", "obj" or no type match "body". Other types must be equal.
  auto kind = [](const QString& t) {
    if (t == QLatin1String("ctrTitle")) return QStringLiteral("title");
    if (t.isEmpty() || t == QLatin1String("subTitle") || t == QLatin1String("obj")) return QStringLiteral("body");
    return t;
  };
  return kind(a) == kind(b);
}

}  // namespace

// A Shape holds only its slide and a number and passes every call to the slide's part, so it must
// not be used after the slide is gone.
QString Shape::Text() const { return slide_->part_.shapeText(number_); }
void Shape::setText(const QString& text) { slide_->part_.setShapeText(number_, text); }
void Shape::setName(const QString& name) { slide_->part_.setShapeName(number_, name); }
void Shape::setVisible(bool visible) { slide_->part_.setShapeVisible(number_, visible); }
void Shape::Delete() { slide_->part_.deleteShape(number_); }

// saved_ is filled from part_, because the parameter has been moved from by then; part_ must
// therefore be declared before saved_. A new slide starts out unchanged.
Slide::Slide(int number, SlidePart part, std::string entry, std::vector<ShapeOutline> inherited)
    : number_(number),
      part_(std::move(part)),
      entry_(std::move(entry)),
      saved_(part_.bytes()),
      inherited_(std::move(inherited)) {}

std::optional<Shape> Slide::Item(const QString& name) {
  const std::optional<int> number = part_.findShape(name);
  if (!number) return std::nullopt;
  return Shape(*this, *number);
}

Shape Slide::AddTextbox(int orientation, double left, double top, double width, double height) {
  return Shape(*this, part_.addTextbox(orientation, left, top, width, height));
}

// Fills in missing places on the returned copies only; the slide's own part is not altered, so
// this never makes it count as changed.
std::vector<ShapeOutline> Slide::outlines() const {
  std::vector<ShapeOutline> shapes = part_.outlines();
  for (ShapeOutline& o : shapes) {
    // A shape with its own box keeps it, and one without a box that is no placeholder has nothing
    // to inherit.
    if (o.box || !o.placeholder) continue;
    // By index first, as the layout numbers its placeholders; then by kind.
    for (const bool byIndex : {true, false}) {
      for (const ShapeOutline& from : inherited_) {
        const bool match = byIndex ? !o.placeholderIndex.isEmpty() && from.placeholderIndex == o.placeholderIndex
                                   : samePlaceholderKind(from.placeholderType, o.placeholderType);
        // A match without a box does not end the search. If the layout's placeholder with index 1
        // has none, the master's with index 1 can still supply it.
        if (!match || !from.box) continue;
        o.box = from.box;
        // Zero means no size was found; it is taken from the same placeholder as the box.
        if (o.fontPoints == 0) o.fontPoints = from.fontPoints;
        break;
      }
      if (o.box) break;
    }
  }
  return shapes;
}

// Identifies the file by device, inode, size and modification time, so both a rewrite in place and
// a replacement under the same name can be noticed. An empty result means stat failed.
std::optional<PresentationFile::DiskState> PresentationFile::diskState(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  // Seconds and nanoseconds become one number: 5 s and 20 ns give 5000000020, so changes within
  // one second still differ.
  return DiskState{st.st_dev, st.st_ino, st.st_size,
                   static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

std::unique_ptr<PresentationFile> PresentationFile::Open(const std::string& path) {
  auto file = std::unique_ptr<PresentationFile>(new PresentationFile);
  file->fullName_ = absolute(path);
  if (QFileInfo(QString::fromStdString(file->fullName_)).isDir()) fail(Kind::Unreadable, "a folder, not a presentation file");
  const platform::OwnName found = presentationAt(file->fullName_, Kind::Unreadable);
  if (!found.exists()) fail(Kind::Unreadable, "no such file");
  // fullName_ keeps the name as given, for messages and the window, while diskPath_ has its links
  // resolved. Reading and writing use diskPath_, so saving through a link changes the file it
  // names.
  file->diskPath_ = QFileInfo(QString::fromStdString(found.path())).canonicalFilePath().toStdString();
  // canonicalFilePath is empty for a missing file, so this catches one that vanished after the
  // check above.
  if (file->diskPath_.empty()) fail(Kind::Unreadable, "no such file");
  platform::removeInterruptedWrites(folderOf(file->diskPath_));

  {
    const platform::OwnFile opened = platform::openOwnFile(file->diskPath_, O_RDONLY, kPresentationFile);
    if (!opened.isOpen()) fail(Kind::Unreadable, opened.problem());
    char head[8] = {};
    const ssize_t n = ::pread(opened.descriptor(), head, sizeof head, 0);
    // Tested before the ZIP reader sees the file, because the CompoundFile kind is what lets the
    // tagger offer a conversion. A file shorter than eight bytes cannot match.
    if (n == 8 && std::memcmp(head, kCompoundFileMagic, 8) == 0)
      fail(Kind::CompoundFile, "a PowerPoint 97-2003 presentation (.ppt), not a .pptx package");
  }
  // Taken before the package is read, so a change made during the reading shows up as a mismatch
  // at the next save.
  const std::optional<DiskState> state = diskState(file->diskPath_);
  if (!state) fail(Kind::Unreadable, std::strerror(errno));
  file->disk_ = *state;

  const ZipReader zip(file->diskPath_);
  // The main part is found through the package's own relationships, so it need not have its usual
  // name.
  const std::optional<std::string> main = targetOfType(relationships(zip, ""), "officeDocument");
  if (!main) fail(Kind::Unreadable, "the package names no presentation");
  const std::string presentationBytes = zip.read(*main, kLargestXmlPart);
  const XmlDocument presentation(presentationBytes, *main);
  if (!presentation.at(0).is(ns::kPresentation, u"presentation")) fail(Kind::Unreadable, *main + ": not a presentation");

  file->slideSize_ = kDefaultSlideSize;
  const int size = presentation.child(0, ns::kPresentation, u"sldSz");
  if (size >= 0) {
    const double cx = presentation.at(size).attribute(u"cx").toDouble();
    const double cy = presentation.at(size).attribute(u"cy").toDouble();
    // Sizes are in EMU, 914400 to the inch, so 9144000 is 10 inches. A missing or unreadable
    // attribute converts to 0 and leaves the default in place.
    if (cx > 0 && cy > 0) file->slideSize_ = QSizeF(cx, cy);
  }

  const std::map<QString, Relationship> rels = relationships(zip, *main);
  std::map<std::string, std::vector<ShapeOutline>> layouts;
  const int list = presentation.child(0, ns::kPresentation, u"sldIdLst");
  // Without a slide list the file still opens with a Count() of 0, which the caller reports as
  // having no slides.
  if (list >= 0) {
    for (int id : presentation.childrenNamed(list, ns::kPresentation, u"sldId")) {
      const auto rel = rels.find(presentation.at(id).attribute(ns::kRelationships, u"id"));
      // One listed slide without its part fails the whole opening; skipping it would shift the
      // numbers of the slides after it.
      if (rel == rels.end() || rel->second.type != "slide") fail(Kind::Unreadable, *main + ": a slide without its part");
      const std::string& part = rel->second.target;
      SlidePart slide(zip.read(part, kLargestXmlPart), part);
      // Slides are numbered from 1 in list order, whatever their parts are called. Each is
      // allocated separately, so pointers to it stay valid while slides_ grows.
      file->slides_.push_back(std::unique_ptr<Slide>(new Slide(file->Count() + 1, std::move(slide), zip.entryName(part),
                                                               inheritedPlaceholders(zip, part, layouts))));
    }
  }
  return file;
}

// Compares whole parts, so an edit that is undone to the same bytes leaves nothing to save.
std::map<std::string, std::string> PresentationFile::changedEntries() const {
  std::map<std::string, std::string> changed;
  for (const auto& s : slides_)
    if (s->part_.bytes() != s->saved_) changed[s->entry_] = s->part_.bytes();
  return changed;
}

bool PresentationFile::hasUnsavedChanges() const { return !changedEntries().empty(); }

void PresentationFile::checkUnchangedOnDisk() const {
  // A removed file gives an empty state, which never equals disk_, so removal is refused like a
  // change.
  if (diskState(diskPath_) != std::optional<DiskState>(disk_))
    fail(Kind::ChangedOnDisk, fullName_ + " was changed or removed since it was opened");
}

// Uses only the paths and bytes stored in this object, so slides edited after it was prepared do
// not affect what is written. An empty destination means the package itself is rewritten.
void PackageWrite::run(const WriteProgress& progress) const {
  writeZip(package_, destination_.empty() ? package_ : destination_, entries_, progress);
}

std::optional<PackageWrite> PresentationFile::prepareSave() const {
  // Nothing to write cannot fail, whatever became of the file.
  std::map<std::string, std::string> changed = changedEntries();
  if (changed.empty()) return std::nullopt;
  checkUnchangedOnDisk();
  // The file's own mode decides, as the read-only attribute does, even for
  // someone whom the system would let write.
  struct stat st {};
  // Mode 0444 fails the mask test even for root. Mode 0644 passes it, and access() then refuses a
  // user who is not the owner.
  if (::stat(diskPath_.c_str(), &st) != 0 || (st.st_mode & 0222) == 0 || ::access(diskPath_.c_str(), W_OK) != 0)
    fail(Kind::ReadOnly, fullName_ + " is read-only");
  platform::removeInterruptedWrites(folderOf(diskPath_));
  PackageWrite write;
  write.package_ = diskPath_;
  write.entries_ = std::move(changed);
  return write;
}

// Call this only after run has succeeded. It stores the bytes that were written, not the current
// ones, so an edit made during the write still counts as unsaved.
void PresentationFile::saved(const PackageWrite& write) {
  for (const auto& s : slides_) {
    const auto written = write.entries_.find(s->entry_);
    if (written != write.entries_.end()) s->saved_ = written->second;
  }
  // The write itself changed the file's state; without this the next save would take it for
  // someone else's change.
  if (const std::optional<DiskState> state = diskState(diskPath_)) disk_ = *state;
}

// If run throws, saved is skipped and the slides stay marked as changed, so saving can be tried
// again.
void PresentationFile::Save() {
  if (const std::optional<PackageWrite> write = prepareSave()) {
    write->run();
    saved(*write);
  }
}

PackageWrite PresentationFile::prepareCopy(const std::string& path) const {
  // The copy is built from the package on disk plus the changed slides, so that package must still
  // be the one opened.
  checkUnchangedOnDisk();
  // A link of the user's own is followed, so the file it names gets the
  // copy; another user's link in a shared folder is not.
  const std::string destination = absolute(path);
  const platform::OwnName found = presentationAt(destination, Kind::WriteFailed);
  // Device and inode are compared instead of names, so a hard link or another spelling of the path
  // is caught too.
  if (found.exists() && found.status().st_dev == disk_.device && found.status().st_ino == disk_.inode)
    fail(Kind::WriteFailed, "a copy cannot replace the open presentation");
  platform::removeInterruptedWrites(found.folderPath());
  PackageWrite write;
  write.package_ = diskPath_;
  write.destination_ = destination;
  // May be empty, and the copy is still made, unlike in prepareSave.
  write.entries_ = changedEntries();
  return write;
}

// saved is not called: the open file did not receive the changes, so its slides remain unsaved.
void PresentationFile::SaveCopyAs(const std::string& path) const { prepareCopy(path).run(); }

}  // namespace tagger
