/*
 * Photographs widgets under private Xvfb servers, checks them for cut text and overlapping
 * controls, and asks an X server what windows it shows. A test starts with runsUnderXvfb: the
 * parent process starts one server per look and runs the same test again in a child, with display,
 * dpi and scale passed in the environment; the child gets true and goes on to take its pictures.
 * The window queries at the end use xcb alone, each over a connection of its own to the server
 * named by DISPLAY.
 */
#include "support/screenshot.h"

#include "support/childprocess.h"
#include "support/tempfolder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <QWidget>
#include <QtMath>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {
namespace {

// A value above 0 marks a process as the child. The dpi of a look must therefore be positive: with
// 0 the child would take itself for the parent and start children in turn.
constexpr const char* kChildDpi = "QUORVANE_SCREENSHOT_CHILD";
constexpr const char* kChildScale = "QUORVANE_SCREENSHOT_SCALE";

// A private X server, ended with the object.
class XvfbServer {
 public:
  // With -displayfd the server picks a free display itself and writes its number to the pipe, so
  // servers running side by side do not collide. display() stays empty when the pipe, the fork or
  // the start fails.
  XvfbServer(const std::string& program, QSize screen) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    const std::string size = std::to_string(screen.width()) + "x" + std::to_string(screen.height()) + "x24";
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      // The write end is passed by number, and stays open across execl because pipe() sets no
      // close-on-exec flag.
      const std::string fd = std::to_string(fds[1]);
      ::execl(program.c_str(), program.c_str(), "-displayfd", fd.c_str(), "-screen", "0", size.c_str(),
              "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    // Xvfb writes its display number once it accepts clients.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // Waits up to 20 seconds for each byte. If the server cannot be run, the child's exit closes
    // the last write end and read returns 0, which ends the loop at once. "99" and a newline give
    // the display ":99".
    while (pid_ > 0 && ::poll(&p, 1, 20000) > 0) {
      char c;
      if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    ::close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~XvfbServer() {
    // This guard matters: kill with -1 would signal every process it may reach, and with 0 the
    // whole process group.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // Waiting reaps the child and makes sure the server has ended before the destructor returns.
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  // A copy would end the same process a second time.
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

QString plainText(QString text) {
  // A mnemonic's "&" takes no room; "&&" shows one.
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  // The doubled ones are already set aside as \x01, so only mnemonic marks go: "Save && E&xit"
  // ends up as "Save & Exit".
  text.remove(QLatin1Char('&'));
  text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  return text;
}

// Takes the bounding box of the visible part only, in the window's coordinates, so what is
// scrolled out of view cannot count as an overlap.
QRect rectIn(const QWidget& window, const QWidget& w) {
  const QRect visible = w.visibleRegion().boundingRect();
  return QRect(w.mapTo(&window, visible.topLeft()), visible.size());
}

// Each kind of control is measured in its own way; a widget that is no label, button or line edit
// is never reported as cut.
bool textCut(const QWidget& w) {
  if (const auto* label = qobject_cast<const QLabel*>(&w)) {
    if (label->text().isEmpty()) return false;
    // Wrapped text adapts to the width, so only the height it needs at the present width can be
    // too much.
    if (label->wordWrap()) return label->heightForWidth(label->width()) > label->height();
    const QSize hint = label->sizeHint();
    return hint.width() > label->width() || hint.height() > label->height();
  }
  if (const auto* button = qobject_cast<const QAbstractButton*>(&w)) {
    if (button->text().isEmpty()) return false;
    // An icon-only tool button keeps its caption for hints and readers, never draws it.
    const auto* tool = qobject_cast<const QToolButton*>(button);
    if (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly) return false;
    // Their size hint already includes the indicator beside the text.
    if (qobject_cast<const QCheckBox*>(button) || qobject_cast<const QRadioButton*>(button))
      return button->sizeHint().width() > button->width();
    const QFontMetrics metrics(button->font());
    // Compares with the text's own need rather than the size hint, which styles pad generously. A
    // 60 pixel caption with a 16 pixel icon needs 60 + 8 + 16 + 4 = 88 pixels, so a button 80 wide
    // cuts it.
    int needed = metrics.horizontalAdvance(plainText(button->text())) + 8;
    if (!button->icon().isNull()) needed += button->iconSize().width() + 4;
    return needed > button->width() || metrics.height() > button->height();
  }
  if (const auto* edit = qobject_cast<const QLineEdit*>(&w)) {
    // A field shows its whole value as it is opened; frame and margins take about 8 pixels.
    return QFontMetrics(edit->font()).horizontalAdvance(edit->displayText()) + 8 > edit->width();
  }
  return false;
}

QString describe(const QWidget& w) {
  return QStringLiteral("%1 (%2)").arg(w.objectName(), QString::fromLatin1(w.metaObject()->className()));
}

}  // namespace

// Gives 0 when the variable is unset or no number, which is the case in the parent.
int screenshotDpi() { return qEnvironmentVariableIntValue(kChildDpi); }

QString screenshotFolder() {
  const QString set = qEnvironmentVariable("QUORVANE_SCREENSHOT_DIR");
  return set.isEmpty() ? QDir::current().absoluteFilePath(QStringLiteral("screenshots")) : set;
}

namespace {

// Runs the current test again in a child under a private Xvfb server for each
// look; false in the parent, true in the child.
bool runsChildrenUnderXvfb(const std::vector<ScreenLook>& looks) {
  if (screenshotDpi() > 0) return true;
  const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
  if (xvfb.isEmpty()) {
    // GTEST_SKIP returns without a value, which a bool function cannot do; the lambda takes that
    // return, and the line after it leaves the function.
    [] { GTEST_SKIP() << "Xvfb is not installed: no screenshots taken"; }();
    return false;
  }
  const auto* test = testing::UnitTest::GetInstance()->current_test_info();
  // Names just the running test, as in "--gtest_filter=Suite.Name", so that the child does not
  // repeat the others.
  const std::string filter =
      std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  for (const ScreenLook& look : looks) {
    XvfbServer server(xvfb.toStdString(), look.screen);
    if (server.display().empty()) {
      ADD_FAILURE() << "Xvfb did not start";
      return false;
    }
    // One text serves both Qt and screenshotScale(), so the two cannot disagree.
    const std::string scale = QString::number(look.scale).toStdString();
    // These must be set before the child is started below, which takes over the environment as it
    // is then.
    const ScopedEnv display("DISPLAY", server.display());
    const ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
    const ScopedEnv fontDpi("QT_FONT_DPI", std::to_string(look.dpi));
    const ScopedEnv scaleFactor("QT_SCALE_FACTOR", scale);
    const ScopedEnv child(kChildDpi, std::to_string(look.dpi));
    const ScopedEnv childScale(kChildScale, scale);
    const ScopedEnv folder("QUORVANE_SCREENSHOT_DIR", screenshotFolder().toStdString());
    // The link /proc/self/exe leads to the running test program itself, wherever it lies.
    ChildProcess run("/proc/self/exe", {filter});
    // Output is read to its end before waiting for the exit, so a talkative child cannot block on
    // a full pipe; it is shown only when the child fails.
    std::string output;
    while (auto line = run.readLine(120s)) output += *line + "\n";
    const auto code = run.waitForExit(30s);
    EXPECT_EQ(code, std::optional<int>(0))
        << "at " << look.dpi << " dpi, scale " << scale << ":\n" << output << run.errors();
  }
  // The children have done the work, so the parent's test body is told to stop.
  return false;
}

}  // namespace

double screenshotScale() {
  bool ok = false;
  const double scale = qEnvironmentVariable(kChildScale).toDouble(&ok);
  // An unset variable does not parse as a number, which gives the unscaled 1.0.
  return ok ? scale : 1.0;
}

// Plain dpi values become looks of scale 1 on the default screen: {96, 120} runs two children one
// after the other.
bool runsUnderXvfb(std::initializer_list<int> dpis) {
  std::vector<ScreenLook> looks;
  for (const int dpi : dpis) looks.push_back({dpi, 1.0, kDefaultScreen});
  return runsChildrenUnderXvfb(looks);
}

bool runsUnderXvfb(std::initializer_list<ScreenLook> looks) { return runsChildrenUnderXvfb(looks); }

namespace {

// The window's pixels as the X server has them, once what changed is painted.
QImage onScreen(QWidget& window) {
  // Gives a changed style or layout time to be painted and to reach the server before its pixels
  // are read.
  QTest::qWait(100);
  QApplication::processEvents();
  return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace

// Finds out which labels really put ink on the screen: photographs the window, makes the labels'
// text transparent, photographs it again, and credits each pixel that changed to the labels lying
// there. A label that is covered or clipped away changes no pixel and is left out. Anything else
// that changes between the two pictures shows up as "<drawn elsewhere>".
QStringList drawnTexts(QWidget& window, const QList<QLabel*>& labels) {
  const QImage before = onScreen(window);
  // Blanked by an invisible ink, not by an empty text, so that no layout moves.
  QStringList sheets;
  for (QLabel* label : labels) {
    sheets << label->styleSheet();
    const QString sheet = label->styleSheet().trimmed();
    // A sheet with braces holds rules and needs a further rule; a bare list of declarations needs
    // one more declaration, after a semicolon. "color: red" becomes "color: red; color:
    // transparent;", where the later one wins.
    label->setStyleSheet(sheet.contains(QLatin1Char('{'))   ? sheet + QStringLiteral(" QLabel { color: transparent; }")
                         : sheet.isEmpty() || sheet.endsWith(QLatin1Char(';')) ? sheet + QStringLiteral(" color: transparent;")
                                                                               : sheet + QStringLiteral("; color: transparent;"));
  }
  const QImage blanked = onScreen(window);
  // The sheets go back before anything is measured, and the extra onScreen() call lets the window
  // settle in its first state again.
  for (int i = 0; i < labels.size(); ++i) labels[i]->setStyleSheet(sheets[i]);
  onScreen(window);

  // Places in device pixels of the picture.
  const qreal ratio = before.width() / qreal(qMax(1, window.width()));
  // Rounds outwards, so that a pixel partly covered still belongs to the label. At ratio 1.25 a
  // label from 10 to 14 starts at floor(12.5) = 12 and ends at ceil(18.75) - 1 = 18.
  const auto place = [&](const QLabel& label) {
    const QRect logical(label.mapTo(&window, QPoint(0, 0)), label.size());
    return QRect(QPoint(qFloor(logical.left() * ratio), qFloor(logical.top() * ratio)),
                 QPoint(qCeil((logical.right() + 1) * ratio) - 1, qCeil((logical.bottom() + 1) * ratio) - 1));
  };
  QStringList drawn;
  bool elsewhere = false;
  QVector<bool> counted(labels.size(), false);
  for (int y = 0; y < qMin(before.height(), blanked.height()); ++y)
    for (int x = 0; x < qMin(before.width(), blanked.width()); ++x) {
      if (before.pixel(x, y) == blanked.pixel(x, y)) continue;
      bool inside = false;
      for (int i = 0; i < labels.size(); ++i) {
        // No break after a hit: where labels overlap, the pixel counts for every one of them.
        if (!labels[i]->isVisible() || !place(*labels[i]).contains(x, y)) continue;
        inside = true;
        counted[i] = true;
      }
      elsewhere = elsewhere || !inside;
    }
  // Walks the labels in the order given, so the result does not depend on where they stand in the
  // window.
  for (int i = 0; i < labels.size(); ++i)
    if (counted[i]) drawn << labels[i]->text();
  if (elsewhere) drawn << QStringLiteral("<drawn elsewhere>");
  return drawn;
}

// Shows the window, saves its picture, then checks the named controls in it. The result is empty
// when nothing was found; a picture that cannot be saved is one more problem, and the checks go
// on.
QStringList screenshotProblems(QWidget& window, const QString& name, const QStringList& mayOverlap) {
  window.show();
  window.raise();
  if (!QTest::qWaitForWindowExposed(&window, 10000)) return {QStringLiteral("the window never showed")};
  QTest::qWait(300);  // let layouts settle and the server paint
  QApplication::processEvents();

  QPixmap shot = window.screen()->grabWindow(window.winId());
  // When the server hands out no picture, the widget draws itself instead.
  if (shot.isNull()) shot = window.grab();
  QDir().mkpath(screenshotFolder());
  // A scaled look is named by its scale, the others by their dpi.
  const QString look = screenshotScale() != 1.0 ? QStringLiteral("%1pct").arg(std::lround(screenshotScale() * 100))
                                                : QString::number(screenshotDpi());
  // "login" at 96 dpi is saved as login-96.png, and at scale 1.5 as login-150pct.png.
  const QString file = QDir(screenshotFolder()).filePath(QStringLiteral("%1-%2.png").arg(name, look));
  QStringList problems;
  if (!shot.save(file)) problems << QStringLiteral("cannot save %1").arg(file);

  QList<QWidget*> controls;
  for (QWidget* w : window.findChildren<QWidget*>()) {
    // Only controls with a name are checked; Qt gives its own inner widgets, such as a scroll
    // area's viewport, names starting with "qt_".
    if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_"))) continue;
    // Child dialogs and popups are windows with coordinates of their own, so comparing them with
    // this window's controls would mean nothing.
    if (!w->isVisible() || w->isWindow() || w->visibleRegion().isEmpty()) continue;
    controls << w;
  }
  for (int i = 0; i < controls.size(); ++i) {
    QWidget* a = controls[i];
    // textCut() is true only for labels, line edits and buttons, so after the first two casts fail
    // the last one cannot give null.
    if (textCut(*a)) problems << QStringLiteral("text cut: %1 \"%2\"").arg(describe(*a), [a] {
      if (auto* l = qobject_cast<QLabel*>(a)) return l->text();
      if (auto* e = qobject_cast<QLineEdit*>(a)) return e->displayText();
      return qobject_cast<QAbstractButton*>(a)->text();
    }());
    // Comes after the text check, so a control allowed to overlap is still reported when its text
    // is cut.
    if (mayOverlap.contains(a->objectName())) continue;
    // Starting at i + 1 visits each pair once.
    for (int j = i + 1; j < controls.size(); ++j) {
      QWidget* b = controls[j];
      // A container always covers what it contains, which is no overlap to report.
      if (mayOverlap.contains(b->objectName()) || a->isAncestorOf(b) || b->isAncestorOf(a)) continue;
      const QRect both = rectIn(window, *a) & rectIn(window, *b);
      // Controls that only touch share no pixel, so their intersection is empty.
      if (both.width() > 0 && both.height() > 0)
        problems << QStringLiteral("overlap: %1 and %2").arg(describe(*a), describe(*b));
    }
  }
  return problems;
}

namespace {

using XConnection = std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)>;
// xcb allocates replies with malloc and leaves freeing them to the caller.
template <class T>
using XReply = std::unique_ptr<T, decltype(&free)>;

// The 0 asks the server to create the atom if nobody has used the name yet, so XCB_ATOM_NONE comes
// back only when the request fails.
xcb_atom_t atomOf(xcb_connection_t* x, const char* name) {
  XReply<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, static_cast<uint16_t>(strlen(name)), name), nullptr), &free);
  return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The length counts 32-bit units, so the default reads up to 4096 bytes. A property that is
// missing or of another type still gives a reply, with an empty value, so callers check both the
// pointer and the value's length.
XReply<xcb_get_property_reply_t> propertyOf(xcb_connection_t* x, xcb_window_t window, const char* name,
                                            xcb_atom_t type, uint32_t length = 1024) {
  return XReply<xcb_get_property_reply_t>(
      xcb_get_property_reply(x, xcb_get_property(x, 0, window, atomOf(x, name), type, 0, length), nullptr), &free);
}

QString titleOf(xcb_connection_t* x, xcb_window_t window) {
  const auto title = propertyOf(x, window, "_NET_WM_NAME", atomOf(x, "UTF8_STRING"));
  if (!title || xcb_get_property_value_length(title.get()) <= 0) return {};
  // The value has no terminating zero, so its length has to be passed along.
  return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(title.get())),
                           xcb_get_property_value_length(title.get()));
}

// The top-level windows a person sees: those a window manager manages, else
// the root's mapped children.
std::vector<xcb_window_t> shownWindows(xcb_connection_t* x) {
  std::vector<xcb_window_t> windows;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
  if (const auto managed = propertyOf(x, root, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW);
      managed && xcb_get_property_value_length(managed.get()) > 0) {
    const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(managed.get()));
    // The property's length is in bytes: 12 bytes are three windows.
    windows.assign(ids, ids + xcb_get_property_value_length(managed.get()) / sizeof(xcb_window_t));
    return windows;
  }
  XReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(x, xcb_query_tree(x, root), nullptr), &free);
  if (!tree) return windows;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
    XReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(x, xcb_get_window_attributes(x, children[i]), nullptr), &free);
    // Viewable leaves out children that exist but are not mapped.
    if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) windows.push_back(children[i]);
  }
  return windows;
}

}  // namespace

QStringList shownWindowTitles() {
  QStringList titles;
  XConnection x(xcb_connect(nullptr, nullptr), &xcb_disconnect);
  // xcb_connect returns an object even when it fails, so the error has to be asked for, and the
  // object still has to be disconnected.
  if (xcb_connection_has_error(x.get())) return titles;
  for (const xcb_window_t window : shownWindows(x.get()))
    if (const QString title = titleOf(x.get(), window); !title.isEmpty()) titles << title;
  return titles;
}

QStringList shownDialogTitles() {
  QStringList titles;
  XConnection x(xcb_connect(nullptr, nullptr), &xcb_disconnect);
  if (xcb_connection_has_error(x.get())) return titles;
  const xcb_atom_t dialog = atomOf(x.get(), "_NET_WM_WINDOW_TYPE_DIALOG");
  for (const xcb_window_t window : shownWindows(x.get())) {
    // The first type named is the one the window asks for; the others are fallbacks.
    const auto type = propertyOf(x.get(), window, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, 16);
    // The length is checked before the first atom is read, as the value may be empty.
    if (!type || xcb_get_property_value_length(type.get()) < int(sizeof(xcb_atom_t)) ||
        *static_cast<const xcb_atom_t*>(xcb_get_property_value(type.get())) != dialog)
      continue;
    // Unlike shownWindowTitles(), this keeps an empty title, so each dialog found adds one entry.
    titles << titleOf(x.get(), window);
  }
  return titles;
}

// Lists what the window manager allows for the first window with this title, as short names:
// _NET_WM_ACTION_CLOSE becomes CLOSE. Empty when there is no such window or the property is not
// set.
QStringList shownWindowActions(const QString& title) {
  QStringList actions;
  XConnection x(xcb_connect(nullptr, nullptr), &xcb_disconnect);
  if (xcb_connection_has_error(x.get())) return actions;
  for (const xcb_window_t window : shownWindows(x.get())) {
    if (titleOf(x.get(), window) != title) continue;
    const auto allowed = propertyOf(x.get(), window, "_NET_WM_ALLOWED_ACTIONS", XCB_ATOM_ATOM, 64);
    if (!allowed) break;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(allowed.get()));
    for (int i = 0; i < xcb_get_property_value_length(allowed.get()) / int(sizeof(xcb_atom_t)); ++i) {
      XReply<xcb_get_atom_name_reply_t> name(xcb_get_atom_name_reply(x.get(), xcb_get_atom_name(x.get(), atoms[i]), nullptr),
                                             &free);
      if (name)
        actions << QString::fromLatin1(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get()))
                       .remove(QStringLiteral("_NET_WM_ACTION_"));
    }
    break;
  }
  return actions;
}

bool windowManagerRuns() {
  XConnection x(xcb_connect(nullptr, nullptr), &xcb_disconnect);
  if (xcb_connection_has_error(x.get())) return false;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x.get())).data->root;
  // A window manager that follows the EWMH standard sets this property on the root window.
  const auto check = propertyOf(x.get(), root, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW);
  return check && xcb_get_property_value_length(check.get()) > 0;
}

// Cuts the window together with its frame out of the root window's picture, so anything lying on
// top of it is in the image too. Gives a null image when the window is not found or its pixels
// cannot be read in the expected form.
QImage shownWindowWithFrame(const QString& title) {
  XConnection x(xcb_connect(nullptr, nullptr), &xcb_disconnect);
  if (xcb_connection_has_error(x.get())) return {};
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x.get())).data->root;
  for (const xcb_window_t window : shownWindows(x.get())) {
    if (titleOf(x.get(), window) != title) continue;
    XReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(x.get(), xcb_get_geometry(x.get(), window), nullptr),
                                              &free);
    // A window manager may have put the window inside a frame window, and its geometry is then
    // relative to that frame; translating its corner gives the place on the screen.
    XReply<xcb_translate_coordinates_reply_t> at(
        xcb_translate_coordinates_reply(x.get(), xcb_translate_coordinates(x.get(), window, root, 0, 0), nullptr), &free);
    if (!geometry || !at) return {};
    // The frame's borders and title bar, as the window manager tells them.
    int left = 0, right = 0, top = 0, bottom = 0;
    // Four 32-bit numbers make 16 bytes. Without the property the borders stay 0, and only the
    // window itself is taken.
    if (const auto extents = propertyOf(x.get(), window, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, 4);
        extents && xcb_get_property_value_length(extents.get()) == 4 * 4) {
      const auto* e = static_cast<const uint32_t*>(xcb_get_property_value(extents.get()));
      left = int(e[0]), right = int(e[1]), top = int(e[2]), bottom = int(e[3]);
    }
    // A 400x300 window at (105, 130) with borders of 5 and a title bar of 30 gives a frame at
    // (100, 100) of 410x335.
    const QRect frame(at->dst_x - left, at->dst_y - top, geometry->width + left + right,
                      geometry->height + top + bottom);
    // Read from the server itself: the program asking need not be a GUI one.
    const QRect screen(0, 0, xcb_setup_roots_iterator(xcb_get_setup(x.get())).data->width_in_pixels,
                       xcb_setup_roots_iterator(xcb_get_setup(x.get())).data->height_in_pixels);
    // The server refuses to read an area reaching beyond the root window, so a frame partly off
    // the screen is trimmed first.
    const QRect shown = frame & screen;
    XReply<xcb_get_image_reply_t> image(
        xcb_get_image_reply(x.get(),
                            xcb_get_image(x.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(shown.x()), int16_t(shown.y()),
                                          uint16_t(shown.width()), uint16_t(shown.height()), ~0u),
                            nullptr),
        &free);
    // A 24-bit screen in 32-bit pixels, as Xvfb's is.
    if (!image || image->depth != 24 ||
        xcb_get_image_data_length(image.get()) != shown.width() * shown.height() * 4)
      return {};
    // This QImage only borrows the reply's memory, which is freed on return; copy() gives the
    // caller pixels of its own.
    return QImage(xcb_get_image_data(image.get()), shown.width(), shown.height(), shown.width() * 4,
                  QImage::Format_RGB32)
        .copy();
  }
  return {};
}

}  // namespace testsupport
