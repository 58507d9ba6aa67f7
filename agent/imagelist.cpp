#include "agent/imagelist.h"

#include <QImage>

#include <algorithm>

namespace {

bool IsKey(QRgb pixel, QRgb key) { return (pixel & RGB_MASK) == key; }

// Whether a pixel has the key colour, read line by line.
bool HasKey(const QImage& image, QRgb key) {
  const QImage rgb = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
                         ? image
                         : image.convertToFormat(QImage::Format_ARGB32);
  const int width = rgb.width();
  const int height = rgb.height();
  for (int y = 0; y < height; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    if (std::any_of(line, line + width, [key](QRgb pixel) { return IsKey(pixel, key); })) return true;
  }
  return false;
}

// The picture with its key-coloured pixels transparent, in one pass over a
// premultiplied copy (transparent black, as a mask leaves them).
QImage WithKeyCleared(QImage image, QRgb key) {
  image.convertTo(QImage::Format_ARGB32_Premultiplied);
  const int width = image.width();
  const int height = image.height();
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (QRgb* pixel = line; pixel != line + width; ++pixel)
      if (IsKey(*pixel, key)) *pixel = 0;
  }
  return image;
}

}  // namespace

// A picture without the key colour stays the one decoded: a transparent copy
// would show the same (the skin's background is 740 KB of such pixels).
QPixmap withTransparentKey(const QPixmap& picture, QColor key) {
  if (picture.isNull()) return picture;
  QImage image = picture.toImage();
  const QRgb wanted = key.rgb() & RGB_MASK;
  if (!HasKey(image, wanted)) return picture;
  return QPixmap::fromImage(WithKeyCleared(std::move(image), wanted));
}

// Read through the pixmap cache: a picture several forms show is decoded once.
QPixmap skinPicture(const std::string& path) {
  return withTransparentKey(QPixmap(QString::fromStdString(path)), Qt::magenta);
}

void TImageList::Add(const QPixmap& picture) { pictures_.append(withTransparentKey(picture, transparent_)); }

QPixmap TImageList::At(int index) const {
  if (index < 0 || index >= pictures_.size()) return {};
  return pictures_[index];
}
