#pragma once

#include <QString>
#include <QStringView>

#include <string>

namespace platform {

// The system code page of every wire, file and settings text: Windows-1252.
// The five bytes 1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for
// the control characters of the same value, as on Windows, so every byte
// string survives a trip to QString and back.
QString fromCodePage(const std::string& bytes);

// Each character that 1252 cannot hold becomes one "?"; a surrogate pair is
// one character.
std::string toCodePage(const QString& text);
// toCodePage(text) added to the end of `out`, for a reader that gathers a
// value from pieces.
void appendToCodePage(std::string& out, QStringView text);

// True when toCodePage would keep every character of `text`.
bool fitsCodePage(const QString& text);

// The characters of `text` that 1252 cannot hold, each once, in the order
// they first come; empty when the text fits.
QString outsideCodePage(const QString& text);

}  // namespace platform
