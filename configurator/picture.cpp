/*
 * Paints one pixmap over the parent window's whole area, behind its other children. An event
 * filter on the parent copies its size on resize and show. The enlarged size from covering()
 * serves both painting and ScaledY, so a computed row matches what is drawn.
 */
#include "configurator/picture.h"

#include <QEvent>
#include <QImageReader>
#include <QPainter>

TImage::TImage(QWidget* window) : QWidget(window) {
  // It follows its window's size and stays under the controls.
  window->installEventFilter(this);
  lower();
}

bool TImage::LoadPicture(const QString& path, QString& error) {
  QImageReader reader(path);
  const QImage image = reader.read();
  // A failed read returns before picture_ is touched, so the former picture stays.
  if (image.isNull()) {
    error = path + QStringLiteral(": ") + reader.errorString();
    return false;
  }
  picture_ = QPixmap::fromImage(image);
  update();
  return true;
}

void TImage::mouseDoubleClickEvent(QMouseEvent* event) {
  QWidget::mouseDoubleClickEvent(event);
  emit doubleClicked();
}

bool TImage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
    setGeometry(parentWidget()->rect());
    lower();
  }
  return QWidget::eventFilter(watched, event);
}

QSize TImage::covering() const { return picture_.size().scaled(size(), Qt::KeepAspectRatioByExpanding); }

int TImage::ScaledY(int pictureY) const {
  if (picture_.isNull()) return 0;
  // An 800x600 picture on a 1000x600 window is drawn at 1000x750, so row 300 falls at 300 * 750 /
  // 600 = 375.
  return pictureY * covering().height() / picture_.height();
}

void TImage::paintEvent(QPaintEvent*) {
  if (picture_.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawPixmap(QRect(QPoint(0, 0), covering()), picture_);
}
