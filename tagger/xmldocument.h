#pragma once

#include <QString>
#include <QXmlStreamAttributes>
#include <QXmlStreamNamespaceDeclarations>

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// One XML part of a presentation, read to find where its elements lie in the
// bytes. Changes are made as splices of those bytes, so everything a change does
// not touch stays exactly as the program that wrote the file left it.
namespace tagger {

class PresentationError : public std::runtime_error {
 public:
  enum class Kind { Unreadable, CompoundFile, ReadOnly, ChangedOnDisk, WriteFailed };
  PresentationError(Kind kind, const std::string& text) : std::runtime_error(text), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

namespace ns {
inline const QString kPresentation = QStringLiteral("http://schemas.openxmlformats.org/presentationml/2006/main");
inline const QString kDrawing = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main");
inline const QString kRelationships =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
inline const QString kPackageRelationships =
    QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
}  // namespace ns

// Parts larger than this are refused rather than held in memory.
inline constexpr std::size_t kLargestXmlPart = 64u << 20;

struct XmlElement {
  QString namespaceUri;
  QString name;  // local name
  QString prefix;
  // Byte offsets: the start tag is [begin, openEnd), the end tag [closeBegin,
  // end). An empty-element tag has closeBegin == end == openEnd.
  std::size_t begin = 0, openEnd = 0, closeBegin = 0, end = 0;
  int parent = -1;
  std::vector<int> children;
  QXmlStreamAttributes attributes;
  QXmlStreamNamespaceDeclarations namespaces;  // declared on this element
  QString text;                                // its own character data

  bool is(const QString& uri, QStringView local) const { return namespaceUri == uri && name == local; }
  bool emptyTag() const { return closeBegin == openEnd; }
  QString attribute(QStringView qualifiedName) const { return attributes.value(qualifiedName.toString()).toString(); }
  QString attribute(const QString& uri, QStringView local) const {
    return attributes.value(uri, local.toString()).toString();
  }
};

class XmlDocument {
 public:
  // Reads UTF-8 XML (with or without a byte-order mark). A document that is not
  // well-formed, holds a DTD, is not UTF-8 or is too large throws Unreadable,
  // its text starting with `partName`.
  XmlDocument(std::string_view bytes, const std::string& partName);

  const std::vector<XmlElement>& elements() const { return elements_; }
  const XmlElement& at(int index) const { return elements_[static_cast<std::size_t>(index)]; }
  int root() const { return 0; }

  // The first child of `parent` with that name, or -1.
  int child(int parent, const QString& uri, QStringView local) const;
  std::vector<int> childrenNamed(int parent, const QString& uri, QStringView local) const;
  // Every element below `parent`, in document order.
  std::vector<int> descendants(int parent) const;
  // The prefix bound to `uri` where `element` stands ("" for the default
  // namespace); nothing when the namespace is not declared there.
  std::optional<QString> prefixFor(int element, const QString& uri) const;

  // The byte range of the value of the attribute `qualifiedName` in the start
  // tag of `element`, without the quotes; nothing when it has no such attribute.
  std::optional<std::pair<std::size_t, std::size_t>> attributeValueRange(int element,
                                                                          std::string_view qualifiedName) const;

 private:
  std::string_view bytes_;
  std::vector<XmlElement> elements_;
};

// Text as XML character data or attribute value: markup characters escaped,
// characters XML cannot hold left out.
std::string escapeXml(const QString& text);

// A qualified name with `prefix` ("" for none).
QString qualified(const QString& prefix, const char* local);

}  // namespace tagger
