/*
 * Reads and edits the shapes of one presentation part directly in its XML bytes. The methods parse
 * the current bytes afresh, and an edit then replaces a single byte range through splice, so
 * everything outside that range stays as it was. Offsets come from the parse and are stale after a
 * splice, hence one splice per parse. A shape is addressed by its index among the tree's sp
 * elements, which findShape and addTextbox return and the other shape methods take.
 */
#include "tagger/slidepart.h"

#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <set>

#include "foundation/gcc12restrict.h"

namespace tagger {

namespace {

constexpr double kEmuPerPoint = 12700;
constexpr std::uint64_t kLargestId = 4294967295u;  // ids are unsigned 32-bit

[[noreturn]] void notASlide(const std::string& part, const std::string& why) {
  throw PresentationError(PresentationError::Kind::Unreadable, part + ": " + why);
}

std::string utf8(const QString& s) { return s.toStdString(); }

// The added half makes the cast round instead of cut: 10 points give 127000, and 0.00005 points
// (0.635 EMU) give 1, not 0.
std::string emu(double points) { return std::to_string(static_cast<long long>(points * kEmuPerPoint + 0.5)); }

std::string tag(const QString& prefix, const char* local) { return utf8(qualified(prefix, local)); }

// The drawing namespace's prefix where `element` stands, and the declaration
// that the outermost new element carries where the part has none there.
struct DrawingPrefix {
  QString prefix;
  std::string declaration;
};

// Reuses a prefix already bound at this place, with an empty declaration. Otherwise the caller
// must write the returned declaration, or the new elements would carry an unbound prefix.
DrawingPrefix drawingPrefix(const XmlDocument& doc, int element) {
  if (const std::optional<QString> bound = doc.prefixFor(element, ns::kDrawing)) return {*bound, {}};
  return {QStringLiteral("a"), " xmlns:a=\"" + utf8(ns::kDrawing) + "\""};
}

// The text of each paragraph of a text body, a line break as `lineBreak`.
QStringList paragraphTexts(const XmlDocument& doc, int body, QChar lineBreak) {
  QStringList paragraphs;
  for (int p : doc.childrenNamed(body, ns::kDrawing, u"p")) {
    QString text;
    for (int d : doc.descendants(p)) {
      const XmlElement& e = doc.at(d);
      if (e.is(ns::kDrawing, u"t")) text += e.text;
      if (e.is(ns::kDrawing, u"br")) text += lineBreak;
    }
    paragraphs << text;
  }
  return paragraphs;
}

// The first font size a body's runs name, in points; 0 when none does.
double fontPointsOf(const XmlDocument& doc, int body) {
  for (int d : doc.descendants(body)) {
    const XmlElement& e = doc.at(d);
    const bool runProperties = e.is(ns::kDrawing, u"rPr") || e.is(ns::kDrawing, u"defRPr") ||
                               e.is(ns::kDrawing, u"endParaRPr");
    // sz is in hundredths of a point, so 1800 gives 18. Elements without it are passed over, and
    // later sizes have no effect.
    if (runProperties && !e.attribute(u"sz").isEmpty()) return e.attribute(u"sz").toDouble() / 100;
  }
  return 0;
}

}  // namespace

// Refuses a part the other methods could not work on: the root must be in the presentation
// namespace, whatever its name, and shapeTree throws when there is no tree.
SlidePart::SlidePart(std::string bytes, std::string partName) : bytes_(std::move(bytes)), partName_(std::move(partName)) {
  const XmlDocument doc = parse();
  if (doc.at(doc.root()).namespaceUri != ns::kPresentation) notASlide(partName_, "not a presentation part");
  (void)shapeTree(doc);
  // A part without the attribute counts as shown. Reading it once is enough, since no edit here
  // touches it.
  const QString show = doc.at(doc.root()).attribute(u"show");
  hidden_ = show == QLatin1String("0") || show == QLatin1String("false");
}

XmlDocument SlidePart::parse() const { return XmlDocument(bytes_, partName_); }

int SlidePart::shapeTree(const XmlDocument& doc) const {
  const int common = doc.child(doc.root(), ns::kPresentation, u"cSld");
  const int tree = common < 0 ? -1 : doc.child(common, ns::kPresentation, u"spTree");
  if (tree < 0) notASlide(partName_, "no shape tree");
  return tree;
}

// The index counts only sp elements directly in the tree, not pictures or shapes inside groups: in
// sp, pic, sp the second sp is 1. The range check catches an index left over from before a
// deletion. The second value is -1 when the shape has no cNvPr, so callers test it before use.
SlidePart::Shape SlidePart::shapeAt(const XmlDocument& doc, int shape) const {
  const std::vector<int> shapes = doc.childrenNamed(shapeTree(doc), ns::kPresentation, u"sp");
  if (shape < 0 || static_cast<std::size_t>(shape) >= shapes.size())
    notASlide(partName_, "no shape " + std::to_string(shape));
  const int element = shapes[static_cast<std::size_t>(shape)];
  const int nonVisual = doc.child(element, ns::kPresentation, u"nvSpPr");
  return {element, nonVisual < 0 ? -1 : doc.child(nonVisual, ns::kPresentation, u"cNvPr")};
}

std::optional<int> SlidePart::findShape(const QString& name) const {
  const XmlDocument doc = parse();
  const std::vector<int> shapes = doc.childrenNamed(shapeTree(doc), ns::kPresentation, u"sp");
  // Counts in the order shapeAt uses, so the result fits the other methods. The first match wins
  // when names repeat.
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    const Shape s = shapeAt(doc, static_cast<int>(i));
    if (s.properties >= 0 && doc.at(s.properties).attribute(u"name") == name) return static_cast<int>(i);
  }
  return std::nullopt;
}

QString SlidePart::shapeText(int shape) const {
  const XmlDocument doc = parse();
  const int body = doc.child(shapeAt(doc, shape).element, ns::kPresentation, u"txBody");
  if (body < 0) return {};
  // Paragraphs "4" and "2" read as "4\r2"; setShapeText splits at the same carriage return.
  return paragraphTexts(doc, body, QLatin1Char('\v')).join(QLatin1Char('\r'));
}

// Replaces the bytes from `from` up to, not including, `to`; equal offsets insert.
void SlidePart::splice(std::size_t from, std::size_t to, const std::string& with) {
  bytes_.replace(from, to - from, with);
}

void SlidePart::setAttribute(const XmlDocument& doc, int element, const QString& qualifiedName,
                             const QString& value) {
  const std::string escaped = escapeXml(value);
  if (const auto range = doc.attributeValueRange(element, utf8(qualifiedName))) {
    splice(range->first, range->second, escaped);
    return;
  }
  const XmlElement& e = doc.at(element);
  // openEnd lies just past the tag: for "<a/>" at offset 0 it is 4, so the attribute goes in at 2.
  const std::size_t before = e.openEnd - (e.emptyTag() ? 2 : 1);  // "/>" or ">"
  GCC12_STRING_REPLACE_BEGIN
  splice(before, before, " " + utf8(qualifiedName) + "=\"" + escaped + "\"");
  GCC12_STRING_REPLACE_END
}

void SlidePart::setShapeName(int shape, const QString& name) {
  const XmlDocument doc = parse();
  const Shape s = shapeAt(doc, shape);
  if (s.properties < 0) notASlide(partName_, "a shape without properties");
  setAttribute(doc, s.properties, QStringLiteral("name"), name);
}

void SlidePart::setShapeVisible(int shape, bool visible) {
  const XmlDocument doc = parse();
  const Shape s = shapeAt(doc, shape);
  if (s.properties < 0) notASlide(partName_, "a shape without properties");
  // The attribute says the opposite of the argument, and showing a shape writes "0" rather than
  // removing it.
  setAttribute(doc, s.properties, QStringLiteral("hidden"), visible ? QStringLiteral("0") : QStringLiteral("1"));
}

void SlidePart::setShapeText(int shape, const QString& text) {
  const XmlDocument doc = parse();
  const Shape s = shapeAt(doc, shape);
  const XmlElement& sp = doc.at(s.element);
  const QString p = sp.prefix;
  const DrawingPrefix drawing = drawingPrefix(doc, s.element);
  const QString& ap = drawing.prefix;
  const std::string& declaration = drawing.declaration;

  // Empty text splits into one empty piece, so the body still gets a paragraph; "A\r\rB" gives
  // three, the middle one without a run. Each paragraph is an outermost new element and so carries
  // the declaration itself.
  std::string paragraphs;
  GCC12_STRING_REPLACE_BEGIN
  for (const QString& paragraph : text.split(QLatin1Char('\r'))) {
    paragraphs += "<" + tag(ap, "p") + declaration + ">";
    if (!paragraph.isEmpty()) {
      paragraphs += "<" + tag(ap, "r") + "><" + tag(ap, "rPr") + " lang=\"en-US\" dirty=\"0\"/><" + tag(ap, "t") + ">" +
                    escapeXml(paragraph) + "</" + tag(ap, "t") + "></" + tag(ap, "r") + ">";
    }
    paragraphs += "</" + tag(ap, "p") + ">";
  }
  GCC12_STRING_REPLACE_END

  const int body = doc.child(s.element, ns::kPresentation, u"txBody");
  // An existing body keeps its bodyPr and lstStyle; only the span from the first paragraph to the
  // last is replaced. A self-closing body has no closing tag to insert before, so it is replaced
  // whole further down.
  if (body >= 0 && !doc.at(body).emptyTag()) {
    const std::vector<int> existing = doc.childrenNamed(body, ns::kDrawing, u"p");
    const std::size_t from = existing.empty() ? doc.at(body).closeBegin : doc.at(existing.front()).begin;
    const std::size_t to = existing.empty() ? from : doc.at(existing.back()).end;
    splice(from, to, paragraphs);
    return;
  }
  GCC12_STRING_REPLACE_BEGIN
  const std::string fresh = "<" + tag(p, "txBody") + "><" + tag(ap, "bodyPr") + declaration + "/><" +
                            tag(ap, "lstStyle") + declaration + "/>" + paragraphs + "</" + tag(p, "txBody") + ">";
  GCC12_STRING_REPLACE_END
  if (body >= 0) {
    splice(doc.at(body).begin, doc.at(body).end, fresh);
    return;
  }
  if (sp.emptyTag()) notASlide(partName_, "a shape without content");
  // The body comes after the shape's style and before its extensions.
  const int extensions = doc.child(s.element, ns::kPresentation, u"extLst");
  const std::size_t at = extensions >= 0 ? doc.at(extensions).begin : sp.closeBegin;
  splice(at, at, fresh);
}

void SlidePart::deleteShape(int shape) {
  const XmlDocument doc = parse();
  const XmlElement& sp = doc.at(shapeAt(doc, shape).element);
  // Shapes after this one move down by one index, so numbers held for them no longer fit.
  splice(sp.begin, sp.end, {});
}

int SlidePart::addTextbox(int orientation, double left, double top, double width, double height) {
  const XmlDocument doc = parse();
  const int tree = shapeTree(doc);
  const XmlElement& treeElement = doc.at(tree);
  if (treeElement.emptyTag()) notASlide(partName_, "a shape tree without content");

  // Ids are gathered from the whole part, because pictures, groups and their members share them
  // with the shapes.
  std::set<std::uint64_t> ids;
  for (const XmlElement& e : doc.elements()) {
    if (e.namespaceUri != ns::kPresentation || e.name != QLatin1String("cNvPr")) continue;
    bool ok = false;
    const qulonglong id = e.attribute(u"id").toULongLong(&ok);
    if (ok) ids.insert(id);
  }
  // One past the highest id in use: 1, 2 and 7 give 8. Past the 32-bit limit the lowest free
  // number from 1 is taken instead.
  std::uint64_t id = ids.empty() ? 2 : *ids.rbegin() + 1;
  if (id > kLargestId) {
    id = 1;
    while (ids.count(id)) ++id;
  }

  const QString p = treeElement.prefix;
  const DrawingPrefix drawing = drawingPrefix(doc, tree);
  const QString& a = drawing.prefix;
  const std::string& declaration = drawing.declaration;
  // Orientation 1 is horizontal and needs no attribute; any other value is written as vertical
  // text.
  const std::string vertical = orientation == 1 ? "" : " vert=\"vert\"";
  GCC12_STRING_REPLACE_BEGIN
  const std::string shape =
      "<" + tag(p, "sp") + declaration + "><" + tag(p, "nvSpPr") + "><" + tag(p, "cNvPr") + " id=\"" + std::to_string(id) +
      "\" name=\"TextBox " + std::to_string(id - 1) + "\"/><" + tag(p, "cNvSpPr") + " txBox=\"1\"/><" + tag(p, "nvPr") +
      "/></" + tag(p, "nvSpPr") + "><" + tag(p, "spPr") + "><" + tag(a, "xfrm") + "><" + tag(a, "off") + " x=\"" +
      emu(left) + "\" y=\"" + emu(top) + "\"/><" + tag(a, "ext") + " cx=\"" + emu(width) + "\" cy=\"" + emu(height) +
      "\"/></" + tag(a, "xfrm") + "><" + tag(a, "prstGeom") + " prst=\"rect\"><" + tag(a, "avLst") + "/></" +
      tag(a, "prstGeom") + "><" + tag(a, "noFill") + "/></" + tag(p, "spPr") + "><" + tag(p, "txBody") + "><" +
      tag(a, "bodyPr") + " wrap=\"none\" rtlCol=\"0\"" + vertical + "><" + tag(a, "spAutoFit") + "/></" + tag(a, "bodyPr") +
      "><" + tag(a, "lstStyle") + "/><" + tag(a, "p") + "><" + tag(a, "endParaRPr") + " lang=\"en-US\" dirty=\"0\"/></" +
      tag(a, "p") + "></" + tag(p, "txBody") + "></" + tag(p, "sp") + ">";
  GCC12_STRING_REPLACE_END

  const int extensions = doc.child(tree, ns::kPresentation, u"extLst");
  // The extension list has to stay last in the tree, so the box goes before it.
  const std::size_t at = extensions >= 0 ? doc.at(extensions).begin : treeElement.closeBegin;
  // The new index is the number of sp elements that begin before the insertion point: after sp,
  // pic, sp it is 2.
  int number = 0;
  for (int c : doc.childrenNamed(tree, ns::kPresentation, u"sp"))
    if (doc.at(c).begin < at) ++number;
  splice(at, at, shape);
  return number;
}

std::vector<ShapeOutline> SlidePart::outlines() const {
  const XmlDocument doc = parse();
  std::vector<ShapeOutline> found;
  // Gives no box unless the element has its own transform with both offset and size; a placeholder
  // often leaves that to its layout.
  auto boxOf = [&](int shape) -> std::optional<QRectF> {
    const int properties = doc.child(shape, ns::kPresentation, u"spPr");
    const int transform = properties < 0 ? -1 : doc.child(properties, ns::kDrawing, u"xfrm");
    if (transform < 0) return std::nullopt;
    const int off = doc.child(transform, ns::kDrawing, u"off");
    const int ext = doc.child(transform, ns::kDrawing, u"ext");
    if (off < 0 || ext < 0) return std::nullopt;
    return QRectF(doc.at(off).attribute(u"x").toDouble(), doc.at(off).attribute(u"y").toDouble(),
                  doc.at(ext).attribute(u"cx").toDouble(), doc.at(ext).attribute(u"cy").toDouble());
  };
  // Document order is drawing order, from back to front. Groups and other element kinds are passed
  // over with all they hold.
  for (int c : doc.at(shapeTree(doc)).children) {
    const XmlElement& e = doc.at(c);
    const bool isShape = e.is(ns::kPresentation, u"sp");
    if (!isShape && !e.is(ns::kPresentation, u"pic")) continue;
    const int nonVisual = doc.child(c, ns::kPresentation, isShape ? u"nvSpPr" : u"nvPicPr");
    if (nonVisual < 0) continue;
    const int properties = doc.child(nonVisual, ns::kPresentation, u"cNvPr");
    // This also keeps the quiz tag out, which setShapeVisible marks with "1".
    if (properties >= 0 && doc.at(properties).attribute(u"hidden") == QLatin1String("1")) continue;
    ShapeOutline o;
    o.kind = isShape ? ShapeOutline::Kind::Text : ShapeOutline::Kind::Picture;
    o.box = boxOf(c);
    const int application = doc.child(nonVisual, ns::kPresentation, u"nvPr");
    const int placeholder = application < 0 ? -1 : doc.child(application, ns::kPresentation, u"ph");
    if (placeholder >= 0) {
      o.placeholder = true;
      o.placeholderType = doc.at(placeholder).attribute(u"type");
      o.placeholderIndex = doc.at(placeholder).attribute(u"idx");
    }
    if (isShape) {
      const int body = doc.child(c, ns::kPresentation, u"txBody");
      if (body >= 0) {
        // Unlike in shapeText, paragraphs and line breaks both become newlines here.
        o.text = paragraphTexts(doc, body, QLatin1Char('\n')).join(QLatin1Char('\n'));
        o.fontPoints = fontPointsOf(doc, body);
      }
    } else if (properties >= 0) {
      // A picture has no text body, so its description stands in, or its name when that is empty.
      const QString description = doc.at(properties).attribute(u"descr");
      o.text = description.isEmpty() ? doc.at(properties).attribute(u"name") : description;
    }
    found.push_back(std::move(o));
  }
  return found;
}

}  // namespace tagger
