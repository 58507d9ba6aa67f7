#pragma once

#include <cstddef>
#include <map>
#include <string>

namespace taggertest {

// How one presentation differs from the plain one.
struct FixtureOptions {
  std::string prefix = "p";        // of the presentation namespace in the slides
  bool byteOrderMark = false;      // before each slide's XML
  bool secondSlideHidden = false;  // show="0"
  bool allSlidesHidden = false;
  std::string secondSlide;         // other bytes for slide 2, when not empty
};

// The plain options with `change` made to them.
template <typename Change>
FixtureOptions options(Change change) {
  FixtureOptions o;
  change(o);
  return o;
}

// Writes a three-slide .pptx at `path`: a title slide; a slide whose title
// holds non-ASCII text and a character reference, with an extension list of
// its own; and a slide with a stored PNG and the quiz tag "5 2 3 " + filler.
// With a master, a layout, a theme and a custom XML part.
void writePresentation(const std::string& path, const FixtureOptions& options = {});

// The part name of slide n (from 1) and the bytes the fixture stores there.
std::string slidePart(int n);
std::string slideXml(int n, const FixtureOptions& options = {});

// Every entry of a zip file with its bytes as stored (compressed).
std::map<std::string, std::string> storedEntries(const std::string& path);
// One entry, uncompressed; empty when missing.
std::string entry(const std::string& path, const std::string& name);
// The bytes of a zip file with the modification time and date of the entry
// `name`, in its local and its central header, set to zero: two saves that
// rewrote that entry in different seconds then compare equal. Empty when the
// bytes are not a zip file whose central directory and local headers agree,
// or hold no such entry.
std::string withoutEntryTime(std::string zipBytes, const std::string& name);

// While it lives, the calling thread is held to file permissions even when
// it runs as root, so a test can meet a folder it may not write.
class WithoutPermissionOverride {
 public:
  WithoutPermissionOverride();
  ~WithoutPermissionOverride();
  WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
  WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;

 private:
  unsigned saved_[6] = {};
  bool dropped_ = false;
};

// `source` converted by LibreOffice into `format` ("pptx", "ppt") in
// `folder`; empty when LibreOffice is not installed or failed.
std::string convertedByLibreOffice(const std::string& source, const std::string& format, const std::string& folder);
// A file that is a compound document, as a .ppt is, made from the fixture by
// LibreOffice; empty when LibreOffice is not installed (the test then skips).
std::string convertedToPpt(const std::string& pptx, const std::string& folder);
// A two-slide presentation LibreOffice itself made (from its own flat file
// format) in `folder`: the .pptx path, empty without LibreOffice.
std::string writeOfficePresentation(const std::string& folder);

// Makes the package at `path` `bytes` larger with stored (uncompressed)
// media members of incompressible bytes, as videos in a presentation are.
void addStoredFiller(const std::string& path, std::size_t bytes);

}  // namespace taggertest
