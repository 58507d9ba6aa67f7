#pragma once

#include <QPoint>

class QWidget;

namespace testsupport {

// Mouse input delivered straight to a widget, as the window system would.
void press(QWidget* w, QPoint at, Qt::MouseButton button = Qt::LeftButton);
void release(QWidget* w, QPoint at, Qt::MouseButton button = Qt::LeftButton);
void doubleClick(QWidget* w, QPoint at);  // the second press of a double click
void click(QWidget* w, QPoint at);        // press and release
void enter(QWidget* w);
void leave(QWidget* w);

}  // namespace testsupport
