#pragma once

#include <QString>
#include <QStringList>

#include <initializer_list>

class QWidget;

namespace testsupport {

// A window as a person sees it: a widget test calls runsUnderXvfb() first. In
// the test's own process it runs the same test again in a child process under
// a private Xvfb server, once per dpi, with the real X platform, checks that
// each child passed and answers false (the test then returns). Without Xvfb the
// test is skipped with a message. In the child it answers true, and the test
// builds its window and checks it with screenshotProblems().
bool runsUnderXvfb(std::initializer_list<int> dpis = {96, 120});

// The dpi the child runs at; 0 outside a child.
int screenshotDpi();

// Shows the window, waits until the X server has painted it, saves it as
// "<name>-<dpi>.png" in the screenshot folder ($QUORVANE_SCREENSHOT_DIR, else
// "screenshots" under the current folder) and answers what a user would find
// wrong: visible named controls that overlap (unless named in `mayOverlap`, as
// a picture behind the controls is) and label or button texts that do not fit.
QStringList screenshotProblems(QWidget& window, const QString& name,
                               const QStringList& mayOverlap = {});

// The folder the pictures go to.
QString screenshotFolder();

}  // namespace testsupport
