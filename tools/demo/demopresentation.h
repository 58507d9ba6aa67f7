#pragma once

#include <string>

// The demo's lesson for the tagger: a four-slide presentation about the demo
// itself, written as a .pptx at `path`. Slide 3 is a question whose quiz is
// already stored, as the tagger stores it (three answers, the second right,
// answered by letter); slide 4 is a question left for the user to tag. False,
// with the reason, when it cannot be written.
bool WriteDemoPresentation(const std::string& path, std::string& error);
