#pragma once

#include <QLabel>
#include <QString>

// A window's background picture: it fills the window behind the layout and
// answers double clicks.
class TImage : public QLabel {
  Q_OBJECT

 public:
  explicit TImage(QWidget* window);

  // Loads the picture file; false, with the reason in `error`, when it
  // cannot be read.
  bool LoadPicture(const QString& path, QString& error);

 signals:
  void doubleClicked();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};
