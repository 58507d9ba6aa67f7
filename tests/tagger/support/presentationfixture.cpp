/*
 * Builds a three-slide PowerPoint package from XML strings, writes it with libzip and gives tests
 * ways to look at the result. writePresentation() gathers the parts in memory, where relationship
 * ids, part names and content types have to agree with one another, and then adds them to the
 * archive. Packages can be read back as stored bytes, as unpacked content or with the time of one
 * member blanked. The rest converts through LibreOffice, pads a package to a large size and makes
 * a test that runs as root meet ordinary file permissions.
 */
#include "presentationfixture.h"

#include "platform/process.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <zip.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <cstring>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace taggertest {

namespace {

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
const std::string kNamespaces =
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";
const std::string kRelNs = " xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"";
// Ends in a slash, so that relationship() completes it with a short type such as "slide" or
// "image".
const std::string kRelType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
const std::string kFiller =
    "This is kadhgfkgdskgfsdkgfksdgfjksdgkfjksdgkfjsdjkgfjksdjkfgjksdfkgsdkfjksdjkfksdgfsdgfksdgkfgsdkgfksdgfksdgf ";

std::string relationship(const std::string& id, const std::string& type, const std::string& target) {
  return "<Relationship Id=\"" + id + "\" Type=\"" + kRelType + type + "\" Target=\"" + target + "\"/>";
}

std::string relationships(const std::string& body) { return kDecl + "<Relationships" + kRelNs + ">" + body + "</Relationships>"; }

// Each shape tree opens with these group properties. They use id 1, so the shapes themselves are
// numbered from 2.
const std::string kGroupProperties =
    "<p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
    "<p:grpSpPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/><a:chOff x=\"0\" y=\"0\"/>"
    "<a:chExt cx=\"0\" cy=\"0\"/></a:xfrm></p:grpSpPr>";

// `text` is inserted as XML, so a caller has to escape an ampersand itself. An empty `box` leaves
// the shape without a position of its own; it then inherits the one of the matching placeholder,
// from slide to layout to master.
std::string placeholder(int id, const std::string& name, const std::string& ph, const std::string& box,
                        const std::string& text) {
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"" + name +
         "\"/><p:cNvSpPr><a:spLocks noGrp=\"1\"/></p:cNvSpPr><p:nvPr>" + ph + "</p:nvPr></p:nvSpPr><p:spPr>" + box +
         "</p:spPr><p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang=\"en-US\" dirty=\"0\"/><a:t>" + text +
         "</a:t></a:r></a:p></p:txBody></p:sp>";
}

// Lengths are in EMU, 914400 to the inch. The master's title box at 457200 with a width of 8229600
// ends at 8686800, which leaves the same half inch on the right of a slide 9144000 wide.
std::string box(long x, long y, long cx, long cy) {
  return "<a:xfrm><a:off x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"/><a:ext cx=\"" +
         std::to_string(cx) + "\" cy=\"" + std::to_string(cy) + "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>";
}

const std::string kColourMapOverride = "<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr>";

// The only part that gives the placeholders a position. rId1 must be the layout in the master's
// relationships, and the layout's id 2147483649 must differ from the master's own 2147483648 in
// presentation().
std::string master() {
  return kDecl + "<p:sldMaster" + kNamespaces + "><p:cSld><p:bg><p:bgRef idx=\"1001\"><a:schemeClr val=\"bg1\"/></p:bgRef></p:bg><p:spTree>" +
         kGroupProperties +
         placeholder(2, "Title Placeholder 1", "<p:ph type=\"title\"/>", box(457200, 274638, 8229600, 1143000),
                     "Click to edit Master title style") +
         placeholder(3, "Text Placeholder 2", "<p:ph type=\"body\" idx=\"1\"/>", box(457200, 1600200, 8229600, 4525963),
                     "Click to edit Master text styles") +
         "</p:spTree></p:cSld><p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\" "
         "accent2=\"accent2\" accent3=\"accent3\" accent4=\"accent4\" accent5=\"accent5\" accent6=\"accent6\" "
         "hlink=\"hlink\" folHlink=\"folHlink\"/><p:sldLayoutIdLst><p:sldLayoutId id=\"2147483649\" r:id=\"rId1\"/>"
         "</p:sldLayoutIdLst><p:txStyles><p:titleStyle><a:lvl1pPr algn=\"ctr\"><a:defRPr sz=\"4400\"><a:solidFill>"
         "<a:schemeClr val=\"tx1\"/></a:solidFill><a:latin typeface=\"+mj-lt\"/></a:defRPr></a:lvl1pPr></p:titleStyle>"
         "<p:bodyStyle><a:lvl1pPr><a:defRPr sz=\"3200\"><a:solidFill><a:schemeClr val=\"tx1\"/></a:solidFill>"
         "</a:defRPr></a:lvl1pPr></p:bodyStyle><p:otherStyle><a:lvl1pPr><a:defRPr sz=\"1800\"/></a:lvl1pPr>"
         "</p:otherStyle></p:txStyles></p:sldMaster>";
}

std::string layout() {
  return kDecl + "<p:sldLayout" + kNamespaces + " type=\"obj\" preserve=\"1\"><p:cSld name=\"Title and Content\"><p:spTree>" +
         kGroupProperties + placeholder(2, "Title 1", "<p:ph type=\"title\"/>", "", "Click to edit Master title style") +
         placeholder(3, "Content Placeholder 2", "<p:ph idx=\"1\"/>", "", "Click to edit Master text styles") +
         "</p:spTree></p:cSld>" + kColourMapOverride + "</p:sldLayout>";
}

std::string colour(const char* name, const char* rgb) {
  return std::string("<a:") + name + "><a:srgbClr val=\"" + rgb + "\"/></a:" + name + ">";
}

std::string theme() {
  // phClr stands for the colour of the shape that uses the style. The format lists each repeat
  // their entry three times because the schema asks for at least three.
  const std::string fill = "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>";
  const std::string line = "<a:ln w=\"9525\">" + fill + "</a:ln>";
  const std::string effect = "<a:effectStyle><a:effectLst/></a:effectStyle>";
  return kDecl + "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"Plain\">"
         "<a:themeElements><a:clrScheme name=\"Plain\"><a:dk1><a:sysClr val=\"windowText\" lastClr=\"000000\"/></a:dk1>"
         "<a:lt1><a:sysClr val=\"window\" lastClr=\"FFFFFF\"/></a:lt1>" +
         colour("dk2", "1F497D") + colour("lt2", "EEECE1") + colour("accent1", "4F81BD") + colour("accent2", "C0504D") +
         colour("accent3", "9BBB59") + colour("accent4", "8064A2") + colour("accent5", "4BACC6") +
         colour("accent6", "F79646") + colour("hlink", "0000FF") + colour("folHlink", "800080") +
         "</a:clrScheme><a:fontScheme name=\"Plain\"><a:majorFont><a:latin typeface=\"DejaVu Sans\"/><a:ea typeface=\"\"/>"
         "<a:cs typeface=\"\"/></a:majorFont><a:minorFont><a:latin typeface=\"DejaVu Sans\"/><a:ea typeface=\"\"/>"
         "<a:cs typeface=\"\"/></a:minorFont></a:fontScheme><a:fmtScheme name=\"Plain\"><a:fillStyleLst>" +
         fill + fill + fill + "</a:fillStyleLst><a:lnStyleLst>" + line + line + line + "</a:lnStyleLst><a:effectStyleLst>" +
         effect + effect + effect + "</a:effectStyleLst><a:bgFillStyleLst>" + fill + fill + fill +
         "</a:bgFillStyleLst></a:fmtScheme></a:themeElements></a:theme>";
}

std::string titleSlide(bool hidden) {
  return kDecl + "<p:sld" + kNamespaces + (hidden ? " show=\"0\"" : "") + "><p:cSld><p:spTree>" + kGroupProperties +
         placeholder(2, "Title 1", "<p:ph type=\"title\"/>", "", "Quarterly review") +
         placeholder(3, "Content Placeholder 2", "<p:ph idx=\"1\"/>", "", "Agenda and figures") +
         "</p:spTree></p:cSld>" + kColourMapOverride + "</p:sld>";
}

// Laid out by hand, as another program might write it: line breaks, indents,
// single quotes and a character reference, all of which must survive a change.
std::string secondSlide(bool hidden) {
  // The title mixes UTF-8 bytes with the numeric reference for the euro sign, and the extension at
  // the end uses a namespace of its own. The literal is split after \x9C because the b that
  // follows is a hexadecimal digit and would join the escape.
  return kDecl + "<p:sld" + kNamespaces + (hidden ? " show=\"0\"" : "") +
         ">\n  <p:cSld>\n    <p:spTree>\n      " + kGroupProperties + "\n      " +
         "<p:sp>\n        <p:nvSpPr><p:cNvPr id='2' name='Title 1'/><p:cNvSpPr><a:spLocks noGrp='1'/></p:cNvSpPr>"
         "<p:nvPr><p:ph type='title'/></p:nvPr></p:nvSpPr>\n        <p:spPr/>\n        <p:txBody><a:bodyPr/><a:lstStyle/>"
         "<a:p><a:r><a:rPr lang='de-DE'/><a:t>\xC3\x9C" "bersicht \xE2\x80\x93 Caf\xC3\xA9 &#8364; \xE6\xBC\xA2\xE5\xAD\x97</a:t></a:r></a:p>"
         "</p:txBody>\n      </p:sp>\n      " +
         placeholder(3, "Content Placeholder 2", "<p:ph idx=\"1\"/>", "", "Prices &amp; dates") +
         "\n      <p:extLst>\n        <p:ext uri=\"{5A1C0C2E-2F7B-4E52-9C4B-6D1F0E5B7A10}\">"
         "<ours:note xmlns:ours=\"urn:example:lesson-notes\">keep this</ours:note></p:ext>\n      </p:extLst>\n"
         "    </p:spTree>\n  </p:cSld>\n  " + kColourMapOverride + "\n</p:sld>\n";
}

std::string thirdSlide(bool hidden) {
  // The picture's rId2 has to be the image in this slide's relationships. Its box of 4572000 by
  // 3429000 keeps the 4:3 of the 64 by 48 image. The hidden text box holds three numbers followed
  // by filler, the form that the QuizTag case of the scanner test reads; here they are 5, 2 and 3.
  return kDecl + "<p:sld" + kNamespaces + (hidden ? " show=\"0\"" : "") + "><p:cSld><p:spTree>" + kGroupProperties +
         placeholder(2, "Title 1", "<p:ph type=\"title\"/>", "", "Vote") +
         "<p:pic><p:nvPicPr><p:cNvPr id=\"4\" name=\"Picture 3\" descr=\"Chart\"/><p:cNvPicPr><a:picLocks noChangeAspect=\"1\"/>"
         "</p:cNvPicPr><p:nvPr/></p:nvPicPr><p:blipFill><a:blip r:embed=\"rId2\"/><a:stretch><a:fillRect/></a:stretch>"
         "</p:blipFill><p:spPr>" + box(2286000, 2286000, 4572000, 3429000) + "</p:spPr></p:pic>"
         "<p:sp><p:nvSpPr><p:cNvPr id=\"5\" name=\"XJQ_TAG\" hidden=\"1\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr>"
         "<p:spPr>" + box(0, 0, 127000, 127000) + "<a:noFill/></p:spPr><p:txBody><a:bodyPr wrap=\"none\"/><a:lstStyle/>"
         "<a:p><a:r><a:rPr lang=\"en-US\"/><a:t>5 2 3 " + kFiller + "</a:t></a:r></a:p></p:txBody></p:sp>"
         "</p:spTree></p:cSld>" + kColourMapOverride + "</p:sld>";
}

// The order of the sldId entries is the order of the slides. Their r:id values lead through the
// relationships of this part: rId2 to slide1.xml, rId3 to slide2.xml and rId4 to slide3.xml.
std::string presentation() {
  return kDecl + "<p:presentation" + kNamespaces + " saveSubsetFonts=\"1\"><p:sldMasterIdLst>"
         "<p:sldMasterId id=\"2147483648\" r:id=\"rId1\"/></p:sldMasterIdLst><p:sldIdLst><p:sldId id=\"256\" r:id=\"rId2\"/>"
         "<p:sldId id=\"257\" r:id=\"rId3\"/><p:sldId id=\"258\" r:id=\"rId4\"/></p:sldIdLst>"
         "<p:sldSz cx=\"9144000\" cy=\"6858000\" type=\"screen4x3\"/><p:notesSz cx=\"6858000\" cy=\"9144000\"/>"
         "</p:presentation>";
}

// The Default entries go by file extension and would make each XML part plain application/xml, so
// parts with a meaning of their own need an Override. customXml/item1.xml is left to the default.
// A part added to writePresentation() may need an entry here too.
std::string contentTypes() {
  const std::string ml = "application/vnd.openxmlformats-officedocument.presentationml.";
  // Part names start with a slash here, while the names inside the archive do not.
  auto over = [](const std::string& part, const std::string& type) {
    return "<Override PartName=\"/" + part + "\" ContentType=\"" + type + "\"/>";
  };
  return kDecl + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/><Default Extension=\"png\" ContentType=\"image/png\"/>" +
         over("ppt/presentation.xml", ml + "presentation.main+xml") +
         over("ppt/slideMasters/slideMaster1.xml", ml + "slideMaster+xml") +
         over("ppt/slideLayouts/slideLayout1.xml", ml + "slideLayout+xml") + over(slidePart(1), ml + "slide+xml") +
         over(slidePart(2), ml + "slide+xml") + over(slidePart(3), ml + "slide+xml") +
         over("ppt/theme/theme1.xml", "application/vnd.openxmlformats-officedocument.theme+xml") + "</Types>";
}

std::string picture() {
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(QColor(0x2E, 0x86, 0xC1));
  QPainter painter(&image);
  painter.fillRect(8, 20, 10, 24, QColor(0xF3, 0x9C, 0x12));
  painter.fillRect(26, 10, 10, 34, QColor(0x27, 0xAE, 0x60));
  painter.fillRect(44, 28, 10, 16, QColor(0xC0, 0x39, 0x2B));
  painter.end();
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png.toStdString();
}

// The presentation namespace under another prefix.
std::string withPrefix(std::string xml, const std::string& prefix) {
  if (prefix == "p") return xml;
  // Plain text replacement in opening tags, closing tags and the declaration: with the prefix x,
  // p:sld becomes x:sld and xmlns:p becomes xmlns:x. Attribute names that carry the prefix would
  // be left alone.
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"<p:", "<" + prefix + ":"},
                                 {"</p:", "</" + prefix + ":"},
                                 {"xmlns:p=", "xmlns:" + prefix + "="}}) {
    for (std::size_t at = xml.find(from); at != std::string::npos; at = xml.find(from, at + to.size()))
      xml.replace(at, from.size(), to);
  }
  return xml;
}

// A package being written: a failure throws with libzip's reason and leaves
// the file as it was.
[[noreturn]] void discardWithError(zip_t* zip, const std::string& what) {
  // Copied first, since the text belongs to the archive that zip_discard() frees.
  const std::string reason = zip_strerror(zip);
  zip_discard(zip);
  throw std::runtime_error(what + ": " + reason);
}

// `bytes` must outlive the package's close.
void addMember(zip_t* zip, const std::string& name, const std::string& bytes, zip_int32_t method) {
  // The final 0 leaves the buffer with the caller: libzip neither copies nor frees it and reads it
  // only on close.
  zip_source_t* source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
  const zip_int64_t index = source ? zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
  if (index < 0) {
    // zip_file_add() takes the source over only when it succeeds, so after a failure it still has
    // to be freed here.
    zip_source_free(source);
    discardWithError(zip, "cannot add " + name);
  }
  zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), method, 0);
}

void closeWritten(zip_t* zip, const std::string& path) {
  // A failed zip_close() leaves the archive open, so it has to be discarded.
  if (zip_close(zip) < 0) discardWithError(zip, "cannot write " + path);
}

}  // namespace

std::string slidePart(int n) { return "ppt/slides/slide" + std::to_string(n) + ".xml"; }

std::string slideXml(int n, const FixtureOptions& options) {
  // A slide given by the caller is used as it stands: the hidden flags, the prefix and the byte
  // order mark do not apply to it.
  if (n == 2 && !options.secondSlide.empty()) return options.secondSlide;
  const bool all = options.allSlidesHidden;
  const std::string xml = n == 1   ? titleSlide(all)
                          : n == 2 ? secondSlide(all || options.secondSlideHidden)
                                   : thirdSlide(all);
  return (options.byteOrderMark ? "\xEF\xBB\xBF" : "") + withPrefix(xml, options.prefix);
}

void writePresentation(const std::string& path, const FixtureOptions& options) {
  const std::string slideRels = relationships(relationship("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"));
  // Owns the bytes of the members until closeWritten() returns, as addMember() hands libzip only
  // pointers into them. Relationship targets are relative to the folder of the part they belong
  // to: "../media/image1.png" from ppt/slides is ppt/media/image1.png.
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"[Content_Types].xml", contentTypes()},
      {"_rels/.rels", relationships(relationship("rId1", "officeDocument", "ppt/presentation.xml"))},
      {"ppt/presentation.xml", presentation()},
      {"ppt/_rels/presentation.xml.rels",
       relationships(relationship("rId1", "slideMaster", "slideMasters/slideMaster1.xml") +
                     relationship("rId2", "slide", "slides/slide1.xml") + relationship("rId3", "slide", "slides/slide2.xml") +
                     relationship("rId4", "slide", "slides/slide3.xml") + relationship("rId5", "theme", "theme/theme1.xml") +
                     relationship("rId6", "customXml", "../customXml/item1.xml"))},
      {"ppt/slideMasters/slideMaster1.xml", master()},
      {"ppt/slideMasters/_rels/slideMaster1.xml.rels",
       relationships(relationship("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml") +
                     relationship("rId2", "theme", "../theme/theme1.xml"))},
      {"ppt/slideLayouts/slideLayout1.xml", layout()},
      {"ppt/slideLayouts/_rels/slideLayout1.xml.rels",
       relationships(relationship("rId1", "slideMaster", "../slideMasters/slideMaster1.xml"))},
      {"ppt/theme/theme1.xml", theme()},
      {slidePart(1), slideXml(1, options)},
      {"ppt/slides/_rels/slide1.xml.rels", slideRels},
      {slidePart(2), slideXml(2, options)},
      {"ppt/slides/_rels/slide2.xml.rels", slideRels},
      {slidePart(3), slideXml(3, options)},
      {"ppt/slides/_rels/slide3.xml.rels",
       relationships(relationship("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml") +
                     relationship("rId2", "image", "../media/image1.png"))},
      {"ppt/media/image1.png", picture()},
      {"customXml/item1.xml", kDecl + "<lesson xmlns=\"urn:example:lesson\"><course>Statistics 101</course></lesson>"},
  };
  int code = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!zip) throw std::runtime_error("cannot create " + path);
  // Pictures are stored as they are, as presentation programs do.
  for (const auto& [name, bytes] : entries) addMember(zip, name, bytes, name.ends_with(".png") ? ZIP_CM_STORE : ZIP_CM_DEFLATE);
  closeWritten(zip, path);
}

// Gives the members as they lie in the archive, still compressed, so a comparison also notices a
// member that was packed again with other bytes. An archive that cannot be opened gives an empty
// map.
std::map<std::string, std::string> storedEntries(const std::string& path) {
  std::map<std::string, std::string> found;
  int code = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!zip) return found;
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &st);
    std::string bytes(static_cast<std::size_t>(st.comp_size), '\0');
    zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), ZIP_FL_COMPRESSED);
    if (file) {
      zip_fread(file, bytes.data(), bytes.size());
      zip_fclose(file);
    }
    found[st.name] = bytes;
  }
  zip_discard(zip);
  return found;
}

namespace {

// Goes from the highest byte down: 50 4B 03 04 gives 0x04034b50. The cast keeps bytes from 0x80 up
// from becoming negative. Nothing is checked here; callers first make sure that the bytes exist.
std::uint32_t littleEndian(const std::string& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

bool hasSignature(const std::string& bytes, std::size_t at, std::size_t size, std::uint32_t signature) {
  // The first test keeps the subtraction from wrapping below zero, and the size test comes before
  // the read. `size` must be at least 4.
  return at <= bytes.size() && bytes.size() - at >= size && littleEndian(bytes, at, 4) == signature;
}

}  // namespace

// Blanks the time and date of one member, so that packages written at different moments can be
// compared byte for byte. Walks the central directory from its start to the end record and returns
// an empty string when a record is not where it should be or the member is missing.
std::string withoutEntryTime(std::string bytes, const std::string& name) {
  constexpr std::uint32_t kLocal = 0x04034b50, kCentral = 0x02014b50, kEnd = 0x06054b50;
  constexpr std::size_t kLocalSize = 30, kCentralSize = 46, kEndSize = 22;
  // The end record without a comment, as libzip writes it.
  if (bytes.size() < kEndSize || !hasSignature(bytes, bytes.size() - kEndSize, kEndSize, kEnd)) return {};
  const std::size_t end = bytes.size() - kEndSize;
  // In the end record the number of entries is at 10, the size of the directory at 12 and its
  // offset at 16. Offset plus size must lead exactly to the end record.
  const std::uint32_t entries = littleEndian(bytes, end + 10, 2);
  std::size_t at = littleEndian(bytes, end + 16, 4);
  if (at + littleEndian(bytes, end + 12, 4) != end) return {};
  bool found = false;
  for (std::uint32_t n = 0; n < entries; ++n) {
    if (!hasSignature(bytes, at, kCentralSize, kCentral)) return {};
    const std::size_t nameSize = littleEndian(bytes, at + 28, 2);
    const std::size_t local = littleEndian(bytes, at + 42, 4);
    if (!hasSignature(bytes, local, kLocalSize, kLocal) || bytes.size() - at - kCentralSize < nameSize) return {};
    if (bytes.compare(at + kCentralSize, nameSize, name) == 0) {
      // Time and date take two bytes each and are kept twice: at 12 in the directory record and at
      // 10 in the local header. The length stays the same, so the offsets remain valid.
      std::fill_n(bytes.begin() + at + 12, 4, '\0');
      std::fill_n(bytes.begin() + local + 10, 4, '\0');
      found = true;
    }
    // The name, the extra field and the comment follow the fixed part. "[Content_Types].xml" has
    // 19 characters, so without the other two its record takes 46 + 19 = 65 bytes.
    at += kCentralSize + nameSize + littleEndian(bytes, at + 30, 2) + littleEndian(bytes, at + 32, 2);
  }
  return found && at == end ? bytes : std::string();
}

// Gives the unpacked content of one member. A missing archive, a missing member and an empty
// member all give an empty string.
std::string entry(const std::string& path, const std::string& name) {
  int code = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!zip) return {};
  std::string bytes;
  zip_stat_t st;
  if (zip_stat(zip, name.c_str(), 0, &st) == 0) {
    bytes.resize(static_cast<std::size_t>(st.size));
    zip_file_t* file = zip_fopen(zip, name.c_str(), 0);
    if (file) {
      zip_fread(file, bytes.data(), bytes.size());
      zip_fclose(file);
    }
  }
  zip_discard(zip);
  return bytes;
}

namespace {

__user_cap_header_struct capabilityHeader() {
  __user_cap_header_struct header{};
  // Version 3 describes the capabilities in two structs of 32 bits per set, hence the arrays of
  // two below.
  header.version = _LINUX_CAPABILITY_VERSION_3;
  header.pid = 0;  // the calling thread
  return header;
}

}  // namespace

WithoutPermissionOverride::WithoutPermissionOverride() {
  static_assert(sizeof saved_ == 2 * sizeof(__user_cap_data_struct));
  __user_cap_header_struct header = capabilityHeader();
  __user_cap_data_struct data[2];
  if (::syscall(SYS_capget, &header, data) != 0) return;
  std::memcpy(saved_, data, sizeof saved_);
  // Root passes over file permissions through these capabilities. All three numbers are below 32
  // and so lie in the first struct. Only the effective set is reduced; the permitted set keeps
  // them, which lets the destructor raise them again.
  data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
  dropped_ = ::syscall(SYS_capset, &header, data) == 0;
}

// Capabilities belong to a thread, so the object has to be destroyed on the thread that made it.
WithoutPermissionOverride::~WithoutPermissionOverride() {
  if (!dropped_) return;
  __user_cap_header_struct header = capabilityHeader();
  __user_cap_data_struct data[2];
  std::memcpy(data, saved_, sizeof saved_);
  ::syscall(SYS_capset, &header, data);
}

std::string convertedByLibreOffice(const std::string& source, const std::string& format, const std::string& folder) {
  const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
  if (soffice.isEmpty()) return {};
  // A profile of its own lets this run beside another LibreOffice, and it is removed on return.
  QTemporaryDir profile(QDir::tempPath() + QStringLiteral("/office-profile-XXXXXX"));
  const int code = platform::processRunner().run(
      soffice.toStdString(),
      {"-env:UserInstallation=" + QUrl::fromLocalFile(profile.path()).toString(QUrl::FullyEncoded).toStdString(),
       "--headless", "--convert-to", format, "--outdir", folder, source});
  // LibreOffice names the result after the source: "lesson.pptx" converted to ppt becomes
  // "lesson.ppt". `format` doubles as the extension, so it has to be a plain one.
  const std::string converted =
      folder + "/" + QFileInfo(QString::fromStdString(source)).completeBaseName().toStdString() + "." + format;
  // The file is looked for as well, because soffice can exit with 0 without having written one.
  return code == 0 && QFileInfo::exists(QString::fromStdString(converted)) ? converted : std::string();
}

std::string convertedToPpt(const std::string& pptx, const std::string& folder) {
  return convertedByLibreOffice(pptx, "ppt", folder);
}

std::string writeOfficePresentation(const std::string& folder) {
  const std::string fodp = folder + "/made-by-office.fodp";
  QFile file(QString::fromStdString(fodp));
  if (!file.open(QIODevice::WriteOnly)) return {};
  // A flat OpenDocument file with two pages of one text box each. The XML declaration must be the
  // very first text, so the literal starts right at the parenthesis.
  file.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
  xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
  xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
  xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
  office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:body><office:presentation>
  <draw:page draw:name="one"><draw:frame svg:x="2cm" svg:y="2cm" svg:width="20cm" svg:height="3cm">
   <draw:text-box><text:p>Mean and median</text:p></draw:text-box></draw:frame></draw:page>
  <draw:page draw:name="two"><draw:frame svg:x="2cm" svg:y="9cm" svg:width="20cm" svg:height="3cm">
   <draw:text-box><text:p>Which is larger?</text:p></draw:text-box></draw:frame></draw:page>
 </office:presentation></office:body>
</office:document>
)");
  file.close();
  return convertedByLibreOffice(fodp, "pptx", folder);
}

void addStoredFiller(const std::string& path, std::size_t bytes) {
  constexpr std::size_t kMember = 100u << 20;
  // Bytes that no compression shrinks, made fast: one block, each member a
  // little different.
  std::string block(std::min(bytes, kMember), '\0');
  // A xorshift generator, whose state must not be zero because it would stay zero. The fixed start
  // gives the same bytes in each run.
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  for (std::size_t i = 0; i + 8 <= block.size(); i += 8) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    std::memcpy(block.data() + i, &state, 8);
  }
  int code = 0;
  zip_t* zip = zip_open(path.c_str(), 0, &code);
  if (!zip) throw std::runtime_error("cannot open " + path);
  // The members are all made before the first is handed to libzip: the vector moves its strings as
  // it grows, and libzip keeps pointers to their bytes until the close.
  std::vector<std::string> members;
  for (std::size_t left = bytes; left > 0;) {
    // 250 MiB, for example, gives members of 100, 100 and 50 MiB. The first byte is then set to
    // the running number, so that members cut from the same block differ.
    std::string& member = members.emplace_back(block.substr(0, std::min(left, block.size())));
    member[0] = static_cast<char>(members.size());
    left -= member.size();
  }
  for (std::size_t n = 0; n < members.size(); ++n)
    addMember(zip, "ppt/media/media" + std::to_string(n + 1) + ".bin", members[n], ZIP_CM_STORE);
  closeWritten(zip, path);
}

}  // namespace taggertest
