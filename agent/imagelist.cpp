#include "agent/imagelist.h"

#include <QBitmap>
#include <QImage>

namespace {

bool HasColour(const QImage& image, QColor colour) {
  const QImage rgb = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
                         ? image
                         : image.convertToFormat(QImage::Format_ARGB32);
  const QRgb wanted = colour.rgb() & RGB_MASK;
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width(); ++x)
      if ((line[x] & RGB_MASK) == wanted) return true;
  }
  return false;
}

}  // namespace

QPixmap withTransparentKey(const QPixmap& picture, QColor key) {
  // A picture without the key colour stays the one decoded: a mask would
  // make an alpha copy of it that shows the same (the skin's background is
  // 740 KB of such pixels).
  if (picture.isNull() || !HasColour(picture.toImage(), key)) return picture;
  QPixmap keyed = picture;
  keyed.setMask(picture.createMaskFromColor(key, Qt::MaskInColor));
  return keyed;
}

QPixmap skinPicture(const std::string& path) {
  return withTransparentKey(QPixmap(QString::fromStdString(path)), Qt::magenta);
}

void TImageList::Add(const QPixmap& picture) { pictures_.append(withTransparentKey(picture, transparent_)); }

QPixmap TImageList::At(int index) const {
  if (index < 0 || index >= pictures_.size()) return {};
  return pictures_[index];
}
