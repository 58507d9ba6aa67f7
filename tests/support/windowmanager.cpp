/*
 * Starts openbox as a child process and waits until it manages windows in fact. The constructor
 * waits first for a window manager to be reported, then for a probe window to get its frame. A
 * failure on the way leaves its text in problem_, and runs() is true only while that is empty.
 */
#include "support/windowmanager.h"

#include <QStandardPaths>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "support/childprocess.h"
#include "support/screenshot.h"

namespace testsupport {

using namespace std::chrono_literals;

namespace {

using XConnection = std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)>;

// Openbox says it runs some time before it takes the windows mapped after:
// one mapped in between stays unframed for good. It is ready once a window
// mapped for the purpose gets its frame.
bool framesAWindow() {
  const XConnection x(xcb_connect(nullptr, nullptr), &xcb_disconnect);
  if (xcb_connection_has_error(x.get())) return false;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x.get())).data;
  const xcb_window_t probe = xcb_generate_id(x.get());
  xcb_create_window(x.get(), XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 10, 10, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
  xcb_map_window(x.get(), probe);
  xcb_flush(x.get());
  const auto framed = [&] {
    const std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> tree(
        xcb_query_tree_reply(x.get(), xcb_query_tree(x.get(), probe), nullptr), &free);
    // Framing puts the window inside another one, so a parent other than the root means it has its
    // frame. No reply counts as unframed.
    return tree && tree->parent != screen->root;
  };
  const bool done = spinUntil(framed, 500ms);
  xcb_destroy_window(x.get(), probe);
  xcb_flush(x.get());
  return done;
}

bool framesNewWindows() {
  // Each attempt maps a fresh probe and waits up to 500 ms, so 60 of them last about 30 seconds.
  for (int attempt = 0; attempt < 60; ++attempt)
    if (framesAWindow()) return true;
  return false;
}

}  // namespace

WindowManager::WindowManager() {
  const QString program = QStandardPaths::findExecutable(QStringLiteral("openbox"));
  if (program.isEmpty()) {
    problem_ = "openbox is not installed";
    return;
  }
  openbox_ = std::make_unique<ChildProcess>(program.toStdString(), std::vector<std::string>{"--sm-disable"});
  if (!spinUntil(windowManagerRuns, 30s) || !framesNewWindows())
    problem_ = "openbox did not start: " + openbox_->errors(1s);
}

// Defined here, where ChildProcess is a complete type that unique_ptr can delete.
WindowManager::~WindowManager() = default;

}  // namespace testsupport
