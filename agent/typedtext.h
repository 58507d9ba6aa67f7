#pragma once

class QString;
class QWidget;

// What the user types and the agent sends or stores crosses in the code
// page. A text holding a character the code page cannot carry would arrive
// changed, so it is refused where it was typed: the text stays in its box and
// a message names the characters.
namespace typedtext {

// True when `text` can be carried. Otherwise gives the box the focus back,
// answers false and opens, once the event at hand is handled, over the box's
// window and without waiting for it, a message in `language` naming the
// characters.
bool Carried(QWidget* box, const QString& text, int language);

// The message that names the characters `outside` the code page.
QString Refusal(const QString& outside, int language);

}  // namespace typedtext
