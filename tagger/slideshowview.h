#pragma once

#include <QImage>
#include <QWidget>

#include <vector>

// The slide show inside the tagger's window: one slide at a time, looping,
// hidden slides passed by. A click or a key in it moves on, as a show does.
// Shows the slide's picture when one was made, else its texts in place and a
// frame for each picture.
namespace tagger {

class PresentationFile;
class Slide;

class SlideShowView : public QWidget {
  Q_OBJECT

 public:
  explicit SlideShowView(QWidget* parent = nullptr);

  // Starts at the first slide shown; false when no slide is to be shown.
  bool Run(PresentationFile* presentation);
  void stop();
  bool running() const { return presentation_ != nullptr; }

  Slide& currentSlide() const;
  void Next();
  void Previous();

  // Picture k belongs to the k-th slide shown; a list of another length is no use.
  void setPictures(std::vector<QImage> pictures);
  bool showsPicture() const;

 signals:
  // The show moved to another slide on its own (a click or a key in it).
  void SlideShowNextSlide();

 protected:
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void step(int direction);
  int shownIndex() const;  // of the current slide among the slides shown
  void paintOutlines(QPainter& painter, const QRectF& area) const;

  PresentationFile* presentation_ = nullptr;
  int current_ = 0;  // slide number
  std::vector<QImage> pictures_;
};

}  // namespace tagger
