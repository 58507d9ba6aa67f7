#pragma once

#include <QLabel>

class TImageList;

// One numbered panel of the status bar: a picture of the bar's image list,
// by index (-1 none), and a text beside it. Both show together: the picture
// first, the text after it.
class TStatusPanel : public QLabel {
  Q_OBJECT

 public:
  TStatusPanel(const TImageList& images, QWidget* parent);

  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int index);
  QString Text() const { return text_; }
  void SetText(const QString& text);

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void Refresh();
  QSize PictureSize() const;

  const TImageList& images_;
  int imageIndex_ = -1;
  QString text_;
  QPixmap picture_;
};
