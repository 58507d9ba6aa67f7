#include "agent/imagelist.h"

#include <QBitmap>

QPixmap withTransparentKey(const QPixmap& picture, QColor key) {
  if (picture.isNull()) return picture;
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
