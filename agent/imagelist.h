#pragma once

#include <QColor>
#include <QList>
#include <QPixmap>

#include <string>

// A row of pictures that other controls address by index (the contact tree's
// presence pictures, the status bar's indicators, the page tabs). Pictures
// keep the colour the skin paints as "no colour" transparent.
class TImageList {
 public:
  explicit TImageList(QColor transparent) : transparent_(transparent) {}

  void Clear() { pictures_.clear(); }
  // The key colour of the picture becomes transparent; a null picture keeps
  // its index so the later ones stay where callers expect them.
  void Add(const QPixmap& picture);
  int Count() const { return static_cast<int>(pictures_.size()); }
  // A null pixmap outside the list.
  QPixmap At(int index) const;
  QColor TransparentColor() const { return transparent_; }

 private:
  QColor transparent_;
  QList<QPixmap> pictures_;
};

// The picture with every pixel of the key colour made transparent.
QPixmap withTransparentKey(const QPixmap& picture, QColor key);
// A skin file with the skin's "no colour", magenta, made transparent; a null
// pixmap when the file cannot be read.
QPixmap skinPicture(const std::string& path);
