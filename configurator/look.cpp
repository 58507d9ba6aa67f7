/*
 * Sets a widget's appearance through its font, style sheet and palette; both functions change the
 * widget passed in and keep no state.
 */
#include "configurator/look.h"

#include <QPushButton>

void styleConfiguratorButton(QPushButton* button) {
  QFont font(QStringLiteral("Tahoma"), 8);
  font.setBold(true);
  button->setFont(font);
  button->setCursor(Qt::PointingHandCursor);
  button->setMinimumHeight(26);
  // Colour 10509077 of the picture buttons is this blue.
  button->setStyleSheet(QStringLiteral(
      "QPushButton { color: #155BA0; border: 1px solid #7F9DB9; border-radius: 4px; padding: 4px 14px;"
      " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #FFFFFF, stop:1 #E3EBF5); }"
      "QPushButton:hover { border-color: #155BA0; background: #F3F8FE; }"
      "QPushButton:pressed { background: #D5E2F2; }"
      "QPushButton:disabled { color: #9AA6B2; border-color: #C5CED8; background: #F2F2F2; }"));
}

void paintWhite(QWidget* window) {
  QPalette p = window->palette();
  p.setColor(QPalette::Window, Qt::white);
  window->setPalette(p);
  // Qt fills a child widget with the palette's Window colour only while this is on; a top-level
  // window gets the colour either way.
  window->setAutoFillBackground(true);
}
