#pragma once

#include <QBrush>
#include <QColor>
#include <QPen>
#include <QWidget>

namespace foundation {

// A container drawn as a filled rounded rectangle on a background colour: the
// frame around the message areas of the chat and invitation windows.
class TRoundPanel : public QWidget {
  Q_OBJECT

 public:
  explicit TRoundPanel(QWidget* parent = nullptr);

  // The outline.
  void SetPen(const QPen& pen);
  QPen Pen() const { return FPen; }
  // The fill of the rounded rectangle.
  void SetBrush(const QBrush& brush);
  QBrush Brush() const { return FBrush; }
  // Width and height of the corner ellipse.
  void SetArc(int arc);
  int Arc() const { return FArc; }
  // The fill around the rounded rectangle.
  void SetBackgroundColor(const QColor& colour);
  QColor BackgroundColor() const { return FColor; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPen FPen;
  QBrush FBrush;
  int FArc = 100;
  QColor FColor;
};

}  // namespace foundation
