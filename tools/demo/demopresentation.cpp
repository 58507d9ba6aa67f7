/*
 * Writes a small .pptx by joining XML strings, packs the parts with libzip, then reopens the
 * finished file through the tagger's PresentationFile to store the quiz on slide 3. The parts
 * refer to each other by relationship ids, which are handed out by position in a list, so the XML
 * that names an id and the order of that list must change together. Slides carry only text; their
 * placeholders take position and style from the layout, and the layout from the master. The
 * package has to be closed before the quiz step, which reads it from disk.
 */
#include "tools/demo/demopresentation.h"

#include "tagger/presentationfile.h"
#include "tagger/quizstorage.h"

#include <zip.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

struct DemoSlide {
  const char* title;
  std::vector<const char*> lines;
};

// Slide n is entry n - 1. The loops take their count from this array, so a new entry gets its
// slide part, content type and relationship without further edits. The texts go into the XML
// unescaped: no "&" or "<" here.
const DemoSlide kSlides[] = {
    {"Meeting online with Quorvane", {"A short lesson to try the quiz tagger on"}},
    {"In the demo",
     {"alice, bob and carol share one conference server", "bob and carol answer chats and take every call",
      "\"call me\" in a chat makes them call you back"}},
    {"Question 1: what is alice's password?", {"A. builder", "B. wonderland", "C. singer"}},
    {"Question 2: does \"call me\" make bob call you?", {"Yes", "No", "Abstention"}},
};

// The quiz stored on slide 3: three answers by letter, B right.
constexpr int kQuizSlide = 3;
// Has to agree with the third entry of kSlides, where the second answer, wonderland, is alice's
// password in the demo's users file. Moving that slide or reordering its answers means changing
// these constants too.
const tagger::Quiz kQuiz{3, 2, 1};

// Each part begins with this, since an XML declaration may only stand at the very start of a
// document.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
// The leading space lets this follow an element name directly, as in "<p:sld" + kNamespaces.
const std::string kNamespaces =
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";
// Ends in a slash so that a bare segment completes it: "slide" gives ".../relationships/slide".
// kPresentationType ends in a dot for the same reason.
const std::string kRelationshipType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
const std::string kPresentationType = "application/vnd.openxmlformats-officedocument.presentationml.";

std::string slideName(int n) { return "slide" + std::to_string(n) + ".xml"; }

// A relationships part; each pair is a type (its last segment) and a target.
std::string relationships(const std::vector<std::pair<std::string, std::string>>& targets) {
  std::string body;
  // Ids count from 1 in every relationships part, as they need to be unique only there. The
  // master's list {slideLayout, theme} gives rId1 and rId2.
  int id = 0;
  for (const auto& [type, target] : targets)
    body += "<Relationship Id=\"rId" + std::to_string(++id) + "\" Type=\"" + kRelationshipType + type +
            "\" Target=\"" + target + "\"/>";
  return kDeclaration + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
         body + "</Relationships>";
}

// One paragraph with a single run for each line. A text body must hold at least one paragraph, so
// callers pass at least one line.
std::string paragraphs(const std::vector<const char*>& lines) {
  std::string xml;
  for (const char* line : lines) xml += "<a:p><a:r><a:rPr lang=\"en-GB\"/><a:t>" + std::string(line) + "</a:t></a:r></a:p>";
  return xml;
}

// A title or body placeholder; the layout places it unless `place` does.
std::string placeholder(int id, const std::string& kind, const std::string& place, const std::vector<const char*>& lines) {
  // Any kind but "title" becomes the body. Type and idx are what tie a slide's placeholder to the
  // one it inherits from in the layout, so all three levels build theirs here.
  const std::string type = kind == "title" ? "<p:ph type=\"title\"/>" : "<p:ph type=\"body\" idx=\"1\"/>";
  // The id must be unique within its shape tree. The tree's root group has 1, so callers give the
  // title 2 and the body 3.
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"" + kind + " " + std::to_string(id) +
         "\"/><p:cNvSpPr><a:spLocks noGrp=\"1\"/></p:cNvSpPr><p:nvPr>" + type + "</p:nvPr></p:nvSpPr><p:spPr>" + place +
         "</p:spPr><p:txBody><a:bodyPr/><a:lstStyle/>" + paragraphs(lines) + "</p:txBody></p:sp>";
}

// Position and size in EMU, 914400 to the inch. The master's left edge of 457200 is half an inch,
// and 457200 + 8229600 leaves the same margin on the right of a slide 9144000 wide.
std::string place(long x, long y, long width, long height) {
  return "<a:xfrm><a:off x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"/><a:ext cx=\"" +
         std::to_string(width) + "\" cy=\"" + std::to_string(height) +
         "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>";
}

// Leaves p:cSld and p:spTree open; whoever uses it adds the shapes and then closes both. The
// layout writes its own start because its p:cSld carries a name.
const std::string kShapeTreeStart =
    "<p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
    "<p:grpSpPr/>";
const std::string kSameColours = "<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr>";

// A 4:3 slide of 10 by 7.5 inches, the shape of the tagger's slide panel.
constexpr long kWidth = 9144000;
// In EMU: 9144000 / 914400 = 10 inches and 6858000 / 914400 = 7.5 inches.
constexpr long kHeight = 6858000;

// The only level that gives placeholders a place. Its rId1 is the layout, which therefore comes
// first in the master's relationships. The layout id must differ from the master's own id in
// presentation(), 2147483648. Font sizes are in hundredths of a point, so 3200 is 32 pt.
std::string master() {
  return kDeclaration + "<p:sldMaster" + kNamespaces + ">" + kShapeTreeStart +
         placeholder(2, "title", place(457200, 228600, 8229600, 1143000), {"Title"}) +
         placeholder(3, "body", place(457200, 1600200, 8229600, 4800600), {"Text"}) +
         "</p:spTree></p:cSld><p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\" "
         "accent2=\"accent2\" accent3=\"accent3\" accent4=\"accent4\" accent5=\"accent5\" accent6=\"accent6\" "
         "hlink=\"hlink\" folHlink=\"folHlink\"/><p:sldLayoutIdLst><p:sldLayoutId id=\"2147483649\" r:id=\"rId1\"/>"
         "</p:sldLayoutIdLst><p:txStyles><p:titleStyle><a:lvl1pPr><a:defRPr sz=\"3200\" b=\"1\"><a:solidFill>"
         "<a:schemeClr val=\"tx2\"/></a:solidFill></a:defRPr></a:lvl1pPr></p:titleStyle><p:bodyStyle><a:lvl1pPr>"
         "<a:defRPr sz=\"2200\"><a:solidFill><a:schemeClr val=\"tx1\"/></a:solidFill></a:defRPr></a:lvl1pPr>"
         "</p:bodyStyle><p:otherStyle><a:lvl1pPr><a:defRPr sz=\"1800\"/></a:lvl1pPr></p:otherStyle></p:txStyles>"
         "</p:sldMaster>";
}

// Passes an empty place for both placeholders, which leaves their position to the master.
std::string layout() {
  return kDeclaration + "<p:sldLayout" + kNamespaces + " type=\"obj\" preserve=\"1\">" +
         "<p:cSld name=\"Title and Content\"><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/>"
         "<p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>" +
         placeholder(2, "title", "", {"Title"}) + placeholder(3, "body", "", {"Text"}) + "</p:spTree></p:cSld>" +
         kSameColours + "</p:sldLayout>";
}

std::string theme() {
  std::string colours;
  // The schema fixes the order of the colours: dk1 and lt1, written out below, then these from dk2
  // to folHlink. Keep the sequence when changing a value.
  for (const auto& [name, rgb] : std::vector<std::pair<const char*, const char*>>{
           {"dk2", "1B4F72"}, {"lt2", "EAF2F8"}, {"accent1", "2E86C1"}, {"accent2", "F39C12"}, {"accent3", "27AE60"},
           {"accent4", "8E44AD"}, {"accent5", "16A085"}, {"accent6", "C0392B"}, {"hlink", "2874A6"},
           {"folHlink", "6C3483"}})
    colours += std::string("<a:") + name + "><a:srgbClr val=\"" + rgb + "\"/></a:" + name + ">";
  // phClr stands for the colour of whatever shape applies the style.
  const std::string fill = "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>";
  // The format scheme requires at least three entries in each of its lists, hence the same fill,
  // line and effect three times over.
  const std::string fills = fill + fill + fill;
  const std::string line = "<a:ln w=\"9525\">" + fill + "</a:ln>";
  const std::string effect = "<a:effectStyle><a:effectLst/></a:effectStyle>";
  const std::string font = "<a:latin typeface=\"DejaVu Sans\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/>";
  return kDeclaration + "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"Demo\">" +
         "<a:themeElements><a:clrScheme name=\"Demo\"><a:dk1><a:srgbClr val=\"17202A\"/></a:dk1>"
         "<a:lt1><a:srgbClr val=\"FFFFFF\"/></a:lt1>" + colours + "</a:clrScheme><a:fontScheme name=\"Demo\">"
         "<a:majorFont>" + font + "</a:majorFont><a:minorFont>" + font + "</a:minorFont></a:fontScheme>"
         "<a:fmtScheme name=\"Demo\"><a:fillStyleLst>" + fills + "</a:fillStyleLst><a:lnStyleLst>" + line + line +
         line + "</a:lnStyleLst><a:effectStyleLst>" + effect + effect + effect + "</a:effectStyleLst>"
         "<a:bgFillStyleLst>" + fills + "</a:bgFillStyleLst></a:fmtScheme></a:themeElements></a:theme>";
}

std::string slide(const DemoSlide& s) {
  return kDeclaration + "<p:sld" + kNamespaces + ">" + kShapeTreeStart + placeholder(2, "title", "", {s.title}) +
         placeholder(3, "body", "", s.lines) + "</p:spTree></p:cSld>" + kSameColours + "</p:sld>";
}

std::string presentation() {
  std::string slides;
  // Slide ids start at 256, the lowest the format allows, and rId1 belongs to the master. So slide
  // 1 gets id 256 and rId2, slide 4 gets 259 and rId5.
  for (int n = 1; n <= static_cast<int>(std::size(kSlides)); ++n)
    slides += "<p:sldId id=\"" + std::to_string(255 + n) + "\" r:id=\"rId" + std::to_string(n + 1) + "\"/>";
  // The schema wants the masters, the slides, the slide size and the notes size in this order. The
  // notes page is the slide turned upright, so width and height change places.
  return kDeclaration + "<p:presentation" + kNamespaces + "><p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" " +
         "r:id=\"rId1\"/></p:sldMasterIdLst><p:sldIdLst>" + slides + "</p:sldIdLst><p:sldSz cx=\"" +
         std::to_string(kWidth) + "\" cy=\"" + std::to_string(kHeight) + "\"/><p:notesSz cx=\"" +
         std::to_string(kHeight) + "\" cy=\"" + std::to_string(kWidth) + "\"/></p:presentation>";
}

std::string contentTypes() {
  // Content types name a part with a leading slash, while the zip entries have none; the slash is
  // added here.
  const auto part = [](const std::string& name, const std::string& type) {
    return "<Override PartName=\"/" + name + "\" ContentType=\"" + type + "\"/>";
  };
  std::string parts = part("ppt/presentation.xml", kPresentationType + "presentation.main+xml") +
                      part("ppt/slideMasters/slideMaster1.xml", kPresentationType + "slideMaster+xml") +
                      part("ppt/slideLayouts/slideLayout1.xml", kPresentationType + "slideLayout+xml") +
                      part("ppt/theme/theme1.xml", "application/vnd.openxmlformats-officedocument.theme+xml");
  for (int n = 1; n <= static_cast<int>(std::size(kSlides)); ++n)
    parts += part("ppt/slides/" + slideName(n), kPresentationType + "slide+xml");
  // The .rels parts are covered by their extension alone. The other parts need the overrides
  // above, as the default for xml says nothing of their role.
  return kDeclaration + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">" +
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>" +
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>" + parts + "</Types>";
}

// Every part of the package, by name, in the order a package lists them.
std::vector<std::pair<std::string, std::string>> parts() {
  std::vector<std::pair<std::string, std::string>> parts = {
      {"[Content_Types].xml", contentTypes()},
      {"_rels/.rels", relationships({{"officeDocument", "ppt/presentation.xml"}})},
      {"ppt/presentation.xml", presentation()},
      {"ppt/slideMasters/slideMaster1.xml", master()},
      {"ppt/slideMasters/_rels/slideMaster1.xml.rels",
       relationships({{"slideLayout", "../slideLayouts/slideLayout1.xml"}, {"theme", "../theme/theme1.xml"}})},
      {"ppt/slideLayouts/slideLayout1.xml", layout()},
      {"ppt/slideLayouts/_rels/slideLayout1.xml.rels",
       relationships({{"slideMaster", "../slideMasters/slideMaster1.xml"}})},
      {"ppt/theme/theme1.xml", theme()},
  };
  // Becomes rId1 and on, relative to ppt/. The order has to match presentation(): the master
  // first, then the slides in sequence. The theme goes last, where it shifts no id; it is found by
  // its type.
  std::vector<std::pair<std::string, std::string>> fromPresentation = {{"slideMaster", "slideMasters/slideMaster1.xml"}};
  for (int n = 1; n <= static_cast<int>(std::size(kSlides)); ++n) {
    parts.emplace_back("ppt/slides/" + slideName(n), slide(kSlides[n - 1]));
    parts.emplace_back("ppt/slides/_rels/" + slideName(n) + ".rels",
                       relationships({{"slideLayout", "../slideLayouts/slideLayout1.xml"}}));
    fromPresentation.emplace_back("slide", "slides/" + slideName(n));
  }
  fromPresentation.emplace_back("theme", "theme/theme1.xml");
  parts.emplace_back("ppt/_rels/presentation.xml.rels", relationships(fromPresentation));
  return parts;
}

bool writePackage(const std::string& path, std::string& error) {
  int code = 0;
  // Starts from an empty archive even if the file exists. The file itself is written only by
  // zip_close.
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!zip) {
    // Without an archive handle the reason has to be built from the code; its text is copied into
    // error before zip_error_fini releases it.
    zip_error_t reason;
    zip_error_init_with_code(&reason, code);
    error = "cannot create " + path + ": " + zip_error_strerror(&reason);
    zip_error_fini(&reason);
    return false;
  }
  // libzip keeps the sources until the archive is written.
  std::vector<std::unique_ptr<std::string>> kept;
  for (auto& [name, bytes] : parts()) {
    // The buffer source does not copy the bytes. Each string sits in its own allocation, so its
    // data stays put when the vector grows, even for a text short enough to be stored inside the
    // string object.
    kept.push_back(std::make_unique<std::string>(std::move(bytes)));
    zip_source_t* source = zip_source_buffer(zip, kept.back()->data(), kept.back()->size(), 0);
    // A successful zip_file_add takes over the source; after a failure it is still ours to free.
    // The message is read before zip_discard, which frees the archive it comes from.
    if (!source || zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
      if (source) zip_source_free(source);
      error = "cannot add " + name + " to " + path + ": " + zip_strerror(zip);
      zip_discard(zip);
      return false;
    }
  }
  // A failed close leaves the archive open, so it still has to be discarded.
  if (zip_close(zip) != 0) {
    error = "cannot write " + path + ": " + zip_strerror(zip);
    zip_discard(zip);
    return false;
  }
  return true;
}

}  // namespace

bool WriteDemoPresentation(const std::string& path, std::string& error) {
  if (!writePackage(path, error)) return false;
  // The quiz goes in as the tagger itself stores one.
  try {
    const std::unique_ptr<tagger::PresentationFile> lesson = tagger::PresentationFile::Open(path);
    tagger::writeQuiz(lesson->Slides(kQuizSlide), kQuiz);
    lesson->Save();
  } catch (const std::exception& e) {
    error = "cannot store the quiz in " + path + ": " + e.what();
    return false;
  }
  return true;
}
