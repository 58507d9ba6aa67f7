#pragma once

#include "platform/windowmessage.h"

#include <memory>

class QWidget;

// One configurator at a time: a second copy asks the running one to bring
// its window to the front and ends, saying why on its standard error.
namespace runningcopy {

inline constexpr const char* kWindowClass = "TClient_Configuator";
inline constexpr std::uint32_t kToFront = 0x400 + 1;  // WM_USER+1

// What the second copy says; whether the running copy took the message.
bool KnockAndSayWhy();

// The running copy's answer: its window on top (a setup window open over the
// main window, else the main window) comes to the front.
std::unique_ptr<platform::WindowMessageListener> AnswerKnocks(QWidget& mainWindow);

}  // namespace runningcopy
