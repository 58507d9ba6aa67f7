#pragma once

#include <span>

class QString;
class QWidget;

// Which text of the tables each control of the main window shows: its
// caption (MSG_LKoveMsgStr) and its hint (MSG_KoveButtHintStr). The same rows
// give the controls their design texts at creation and their texts in every
// language later. Captions that depend on a setting or a state (the sign-out
// and ring items, SrvLbl1) are not listed.
namespace controltexts {

struct Caption {
  const char* control;
  int textId;
};

struct Hint {
  const char* control;
  int hintId;
};

// Menu items; the right-to-left twins (name + "A") take the same ids in
// column 4.
std::span<const Caption> MenuCaptions();
// Labels, buttons, boxes and page texts.
std::span<const Caption> ControlCaptions();
std::span<const Hint> ControlHints();

// The main contact group as a right-to-left window shows it. Its stored name
// stays that of the right-to-left column, "(All contacts)": the settings
// file's code page holds no Arabic letters.
QString RightToLeftMainGroupCaption();

// Puts a text where the control shows one: a label's or a button's text, a
// group box's title, an edit's placeholder.
void SetCaption(QWidget* control, const QString& text);

}  // namespace controltexts
