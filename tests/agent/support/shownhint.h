#pragma once

#include <QString>

namespace agenttest {

// A tooltip's text as Qt shows it: read as markup when it looks like markup
// (the no-break spaces of a markup line read as spaces).
QString ShownHint(const QString& tooltip);

}  // namespace agenttest
