/*
 * Shows one slide at a time, scaled into the widget, and moves among the slides that are not
 * hidden. Run settles on the first of them and step goes round from there; both ask for a repaint,
 * and paintEvent draws whatever slide current_ names. The presentation is only borrowed: it must
 * stay alive until stop() or another Run, and a null presentation_ means no show. Pictures are
 * kept by position among the slides shown rather than by slide number, so Run has to come before
 * setPictures.
 */
#include "tagger/slideshowview.h"

#include "tagger/presentationfile.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace tagger {

namespace {

// 914400 EMU to the inch, divided by 72 points to the inch.
constexpr double kEmuPerPoint = 12700;

// Sizes a title or body text takes when its slide names none.
double defaultPoints(const ShapeOutline& o) {
  if (o.placeholderType == QLatin1String("title") || o.placeholderType == QLatin1String("ctrTitle")) return 40;
  return o.placeholder ? 24 : 18;
}

}  // namespace

SlideShowView::SlideShowView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("sld"));
  setFocusPolicy(Qt::StrongFocus);
  // Qt no longer clears the widget before painting, so paintEvent must cover the whole of it; its
  // first fillRect does.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

bool SlideShowView::Run(PresentationFile* presentation) {
  pictures_.clear();
  for (int n = 1; n <= presentation->Count(); ++n) {
    if (!presentation->Slides(n).hidden()) {
      presentation_ = presentation;
      current_ = n;
      update();
      return true;
    }
  }
  stop();
  return false;
}

void SlideShowView::stop() {
  presentation_ = nullptr;
  current_ = 0;
  pictures_.clear();
  update();
}

// Call only while running(): presentation_ is dereferenced untested.
Slide& SlideShowView::currentSlide() const { return presentation_->Slides(current_); }

void SlideShowView::Next() { step(1); }
void SlideShowView::Previous() { step(-1); }

void SlideShowView::step(int direction) {
  if (!presentation_) return;
  const int count = presentation_->Count();
  // The show loops: past the last slide comes the first again.
  for (int n = current_, tries = 0; tries < count; ++tries) {
    // Numbers start at 1, so the sum is done from 0, and adding count keeps it from going
    // negative. With 5 slides, back from 1 is (0 - 1 + 5) % 5 + 1 = 5. The last try lands on the
    // starting slide, which therefore stays when the others are hidden.
    n = (n - 1 + direction + count) % count + 1;
    if (!presentation_->Slides(n).hidden()) {
      current_ = n;
      break;
    }
  }
  update();
}

// With slide 2 hidden, slide 3 has index 1.
int SlideShowView::shownIndex() const {
  int index = 0;
  for (int n = 1; n < current_; ++n)
    if (!presentation_->Slides(n).hidden()) ++index;
  return index;
}

void SlideShowView::setPictures(std::vector<QImage> pictures) {
  int shown = 0;
  for (int n = 1; presentation_ && n <= presentation_->Count(); ++n)
    if (!presentation_->Slides(n).hidden()) ++shown;
  pictures_.clear();
  // paintEvent indexes the list without a bounds check, relying on this match.
  if (static_cast<int>(pictures.size()) == shown) pictures_ = std::move(pictures);
  update();
}

bool SlideShowView::showsPicture() const { return presentation_ && !pictures_.empty(); }

void SlideShowView::changeEvent(QEvent* event) {
  // The show looks the same locked or not: no repaint of the whole slide
  // each time an edit locks and frees the navigation.
  if (event->type() == QEvent::EnabledChange) return;
  QWidget::changeEvent(event);
}

void SlideShowView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(0x30, 0x30, 0x30));
  if (!presentation_) return;
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QSizeF slide = presentation_->slideSize();
  // A 4:3 slide in a 1600 x 900 widget becomes 1200 x 900 and starts at x = 200.
  QSizeF fitted = slide.scaled(QSizeF(size()), Qt::KeepAspectRatio);
  const QRectF area(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
  if (showsPicture()) {
    painter.drawImage(area, pictures_[static_cast<std::size_t>(shownIndex())]);
    return;
  }
  painter.fillRect(area, Qt::white);
  paintOutlines(painter, area);
}

void SlideShowView::paintOutlines(QPainter& painter, const QRectF& area) const {
  const double scale = area.width() / presentation_->slideSize().width();  // pixels per EMU
  for (const ShapeOutline& o : currentSlide().outlines()) {
    if (!o.box) continue;
    const QRectF box(area.left() + o.box->left() * scale, area.top() + o.box->top() * scale,
                     o.box->width() * scale, o.box->height() * scale);
    if (o.kind == ShapeOutline::Kind::Picture) {
      painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 1, Qt::DashLine));
      painter.setBrush(QColor(0xF0, 0xF0, 0xF0));
      painter.drawRect(box);
      painter.setPen(QColor(0x60, 0x60, 0x60));
      painter.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, o.text);
      continue;
    }
    if (o.text.isEmpty()) continue;
    QFont font = painter.font();
    const double points = o.fontPoints > 0 ? o.fontPoints : defaultPoints(o);
    // QFont takes no pixel size below 1. On a slide 9144000 EMU wide drawn 960 pixels wide, 20
    // points are 254000 EMU or 26.67 pixels, cut to 26.
    font.setPixelSize(std::max(1, static_cast<int>(points * kEmuPerPoint * scale)));
    painter.setFont(font);
    painter.setPen(Qt::black);
    const bool title = o.placeholderType == QLatin1String("title") || o.placeholderType == QLatin1String("ctrTitle");
    // Keeps this box's clip from cutting off the shapes drawn after it.
    painter.save();
    painter.setClipRect(box);
    painter.drawText(box, (title ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop) | Qt::TextWordWrap, o.text);
    painter.restore();
  }
}

void SlideShowView::mousePressEvent(QMouseEvent* event) {
  if (!presentation_ || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  Next();
  // Sent after the move, so a receiver finds the new slide in currentSlide(). Calls to Next() from
  // elsewhere send nothing.
  emit SlideShowNextSlide();
}

void SlideShowView::keyPressEvent(QKeyEvent* event) {
  if (!presentation_) return QWidget::keyPressEvent(event);
  switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_Space:
    case Qt::Key_PageDown:
    case Qt::Key_Return:
    case Qt::Key_Enter: Next(); break;
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_PageUp:
    case Qt::Key_Backspace: Previous(); break;
    default: return QWidget::keyPressEvent(event);
  }
  // Reached for moves in either direction; other keys have returned to the base class by now.
  emit SlideShowNextSlide();
}

}  // namespace tagger
