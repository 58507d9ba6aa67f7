#pragma once

#include <QLabel>

// A one-line notice that never widens its window: the text is cut with "..."
// to the width the layout gives, and the whole of it is the label's hint.
class TElidedLabel : public QLabel {
 public:
  explicit TElidedLabel(QWidget* parent = nullptr);

  void setFullText(const QString& text);
  const QString& fullText() const { return _full; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fitText();

  QString _full;
};
