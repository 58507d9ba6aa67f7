#pragma once

#include <QFont>
#include <QString>

// The font in italics, unless no italic face at hand draws the whole text
// (italic faces often lack Arabic glyphs, and the fallback does not reach an
// upright face): then upright, so the text reads.
QFont ItalicWhereDrawn(QFont font, const QString& text);
