#pragma once

#include <QWidget>
#include <QPixmap>
#include <QString>

// A window's background picture: it covers the window behind the layout,
// keeping its proportions from the top left corner, and answers double clicks.
class TImage : public QWidget {
  Q_OBJECT

 public:
  explicit TImage(QWidget* window);

  // Loads the picture file; false, with the reason in `error`, when it
  // cannot be read.
  bool LoadPicture(const QString& path, QString& error);

  // Where a row of the picture's own pixels falls on the window, as the
  // picture is drawn to cover it; 0 without a picture.
  int ScaledY(int pictureY) const;

 signals:
  void doubleClicked();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QSize covering() const;

  QPixmap picture_;
};
