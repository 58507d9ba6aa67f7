#include "configurator/picture.h"

#include <QEvent>
#include <QImageReader>
#include <QPixmap>

TImage::TImage(QWidget* window) : QLabel(window) {
  setScaledContents(true);
  // It follows its window's size and stays under the controls.
  window->installEventFilter(this);
  lower();
}

bool TImage::LoadPicture(const QString& path, QString& error) {
  QImageReader reader(path);
  const QImage image = reader.read();
  if (image.isNull()) {
    error = path + QStringLiteral(": ") + reader.errorString();
    return false;
  }
  setPixmap(QPixmap::fromImage(image));
  return true;
}

void TImage::mouseDoubleClickEvent(QMouseEvent* event) {
  QLabel::mouseDoubleClickEvent(event);
  emit doubleClicked();
}

bool TImage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
    setGeometry(parentWidget()->rect());
    lower();
  }
  return QLabel::eventFilter(watched, event);
}
