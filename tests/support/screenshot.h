#pragma once

#include <QSize>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>

class QLabel;
class QWidget;

namespace testsupport {

// A window as a person sees it: a widget test calls runsUnderXvfb() first. In
// the test's own process it runs the same test again in a child process under
// a private Xvfb server, once per dpi, with the real X platform, checks that
// each child passed and answers false (the test then returns). Without Xvfb the
// test is skipped with a message. In the child it answers true, and the test
// builds its window and checks it with screenshotProblems().
bool runsUnderXvfb(std::initializer_list<int> dpis = {96, 120});

// One look of the screen for the child: Qt's font dpi, the scale factor of the
// whole window (QT_SCALE_FACTOR) and the screen's size in device pixels.
inline constexpr QSize kDefaultScreen{1920, 1080};
struct ScreenLook {
  int dpi = 96;
  double scale = 1.0;
  QSize screen = kDefaultScreen;
};
// As above, one child per look; the pictures of a scaled look are named
// "<name>-<percent>pct.png".
bool runsUnderXvfb(std::initializer_list<ScreenLook> looks);

// The dpi the child runs at; 0 outside a child.
int screenshotDpi();
// The scale factor the child runs at; 1 outside a child.
double screenshotScale();

// Shows the window, waits until the X server has painted it, saves it as
// "<name>-<dpi>.png" in the screenshot folder ($QUORVANE_SCREENSHOT_DIR, else
// "screenshots" under the current folder) and answers what a user would find
// wrong: visible named controls that overlap (unless named in `mayOverlap`, as
// a picture behind the controls is) and label or button texts that do not fit.
QStringList screenshotProblems(QWidget& window, const QString& name,
                               const QStringList& mayOverlap = {});

// Of these labels (on any page of the window, shown or not), the texts a user
// sees drawn on screen: a label counts where blanking all of them changes the
// window's pixels inside its place. A change outside every such label that is
// shown reads "<drawn elsewhere>".
QStringList drawnTexts(QWidget& window, const QList<QLabel*>& labels);

// The folder the pictures go to.
QString screenshotFolder();

// The titles of the X server's shown top-level windows, as a window manager
// reads them (_NET_WM_NAME); empty without a display. Under a window manager,
// the windows it manages.
QStringList shownWindowTitles();

// Of those, the titles of the windows that are dialogs (a message box is one).
QStringList shownDialogTitles();

// What the window manager lets the user do with the shown window of that
// title (_NET_WM_ALLOWED_ACTIONS without their prefix: "RESIZE", "MAXIMIZE_HORZ", ...).
QStringList shownWindowActions(const QString& title);

// Whether a window manager runs on the display.
bool windowManagerRuns();
// The shown top-level window of that title with the frame the window manager
// drew around it, as the screen has it; null when there is none.
QImage shownWindowWithFrame(const QString& title);

}  // namespace testsupport
