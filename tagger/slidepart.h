#pragma once

#include "tagger/xmldocument.h"

#include <QRectF>
#include <QString>

#include <optional>
#include <string>
#include <vector>

// The XML of one slide (or of a layout or master behind it): its shapes as the
// presentation's object model sees them, and the changes the tagger makes to
// them, each a splice of the part's bytes.
namespace tagger {

// What the slide preview draws of a shape.
struct ShapeOutline {
  enum class Kind { Text, Picture };
  Kind kind = Kind::Text;
  std::optional<QRectF> box;  // in EMU; none when a placeholder takes it from its layout
  QString text;               // paragraphs separated by '\n'
  double fontPoints = 0;      // 0: as the placeholder kind suggests
  QString placeholderType;    // "" for a shape that is no placeholder
  QString placeholderIndex;
  bool placeholder = false;
};

class SlidePart {
 public:
  // Throws PresentationError (Unreadable) for XML that is not a slide's.
  SlidePart(std::string bytes, std::string partName);

  const std::string& bytes() const { return bytes_; }
  const std::string& partName() const { return partName_; }

  // show="0" on the slide: the slide show passes it by. No change the tagger
  // makes touches it.
  bool hidden() const { return hidden_; }

  // Shapes are counted among the p:sp elements directly in the shape tree.
  std::optional<int> findShape(const QString& name) const;
  // Every run of the shape's text body: paragraphs joined by '\r', line
  // breaks as '\v', as the object model gives them.
  QString shapeText(int shape) const;
  // One run of `text` in place of the body's paragraphs; the shape keeps its
  // id, properties and body properties.
  void setShapeText(int shape, const QString& text);
  void setShapeName(int shape, const QString& name);
  void setShapeVisible(int shape, bool visible);
  void deleteShape(int shape);
  // A new text box before the tree's extension list, with a free id; sizes in
  // points. Answers its number.
  int addTextbox(int orientation, double left, double top, double width, double height);

  std::vector<ShapeOutline> outlines() const;

 private:
  struct Shape {
    int element;
    int properties;  // its p:cNvPr, or -1
  };
  XmlDocument parse() const;
  int shapeTree(const XmlDocument& doc) const;
  Shape shapeAt(const XmlDocument& doc, int shape) const;
  void splice(std::size_t from, std::size_t to, const std::string& with);
  void setAttribute(const XmlDocument& doc, int element, const QString& qualifiedName, const QString& value);

  std::string bytes_;
  std::string partName_;
  bool hidden_ = false;
};

}  // namespace tagger
