#pragma once

#include <QString>

class QWidget;

namespace agenttest {

// Types `text` into `box` as a keyboard does, one key press and release per
// character; QTest's own typing takes ASCII only.
void TypeText(QWidget* box, const QString& text);

}  // namespace agenttest
