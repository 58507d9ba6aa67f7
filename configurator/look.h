#pragma once

class QPushButton;
class QWidget;

// The look every configurator window shares.

// Bold Tahoma 8 picture buttons in the product blue, with a hand cursor.
void styleConfiguratorButton(QPushButton* button);

// A white window behind its picture.
void paintWhite(QWidget* window);
