#pragma once

#include <QString>

// A hint or tooltip holding a text from a peer or the server: Qt reads a
// tooltip that looks like markup as markup, so the text goes as escaped
// markup of itself and shows as it stands, on one line. Empty stays empty (no
// tooltip).
QString PlainHint(const QString& text);
