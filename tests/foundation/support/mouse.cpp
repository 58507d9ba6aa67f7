/*
 * Builds Qt mouse, enter and leave events and delivers them with sendEvent, so the widget's
 * handlers have finished before a helper returns and no event loop has to run. Press, release and
 * double click go through send(), which derives the global position from the widget-local one.
 */
#include "support/mouse.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QWidget>

namespace testsupport {

namespace {

void send(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
  QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}

}  // namespace

void press(QWidget* w, QPoint at, Qt::MouseButton button) {
  send(w, QEvent::MouseButtonPress, at, button, button);
}

void release(QWidget* w, QPoint at, Qt::MouseButton button) {
  // Qt reports the buttons held after the change, so a release no longer lists its own button.
  send(w, QEvent::MouseButtonRelease, at, button, Qt::NoButton);
}

void doubleClick(QWidget* w, QPoint at) {
  send(w, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
}

void click(QWidget* w, QPoint at) {
  press(w, at);
  release(w, at);
}

void enter(QWidget* w) {
  QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(w->mapToGlobal(QPoint(1, 1))));
  QCoreApplication::sendEvent(w, &e);
}

void leave(QWidget* w) {
  QEvent e(QEvent::Leave);
  QCoreApplication::sendEvent(w, &e);
}

}  // namespace testsupport
