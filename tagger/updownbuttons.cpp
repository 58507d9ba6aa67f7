#include "tagger/updownbuttons.h"

#include "tagger/quizstorage.h"

#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace tagger {

UpDownButtons::UpDownButtons(QLineEdit* associate, int minimum, int maximum, QWidget* parent)
    : QWidget(parent), associate_(associate), minimum_(minimum), maximum_(maximum) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  up_ = new QToolButton(this);
  down_ = new QToolButton(this);
  up_->setArrowType(Qt::UpArrow);
  down_->setArrowType(Qt::DownArrow);
  for (QToolButton* b : {up_, down_}) {
    b->setAutoRepeat(true);
    b->setFocusPolicy(Qt::NoFocus);
    // The two share the edit's height, as a spin box's arrows do.
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
    b->setFixedWidth(18);
    b->setIconSize(QSize(8, 8));
    layout->addWidget(b);
  }
  setFixedHeight(associate->sizeHint().height());
  connect(up_, &QToolButton::clicked, this, [this] { step(1); });
  connect(down_, &QToolButton::clicked, this, [this] { step(-1); });
}

void UpDownButtons::step(int by) {
  // A field that holds no number steps from the bottom of the range.
  const int now = fieldNumber(associate_->text());
  const int next = std::clamp(now < minimum_ ? minimum_ : now + by, minimum_, maximum_);
  if (QString::number(next) == associate_->text()) return;
  associate_->setText(QString::number(next));
  emit stepped();
}

}  // namespace tagger
