#include "configurator/configtexts.h"
#include "platform/namedlock.h"
#include "support/childprocess.h"
#include "support/installation.h"
#include "support/screenshot.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <memory>

#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;

// The titles of the shown top-level windows of the X server, as a window
// manager reads them (_NET_WM_NAME).
QStringList windowTitles() {
  QStringList titles;
  std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> x(xcb_connect(nullptr, nullptr), &xcb_disconnect);
  if (xcb_connection_has_error(x.get())) return titles;
  const auto atom = [&](const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
        xcb_intern_atom_reply(x.get(), xcb_intern_atom(x.get(), 0, static_cast<uint16_t>(strlen(name)), name), nullptr),
        &free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  };
  const xcb_atom_t name = atom("_NET_WM_NAME"), utf8 = atom("UTF8_STRING");
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x.get())).data->root;
  std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> tree(
      xcb_query_tree_reply(x.get(), xcb_query_tree(x.get(), root), nullptr), &free);
  if (!tree) return titles;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&free)> attributes(
        xcb_get_window_attributes_reply(x.get(), xcb_get_window_attributes(x.get(), children[i]), nullptr), &free);
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
    std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> title(
        xcb_get_property_reply(x.get(), xcb_get_property(x.get(), 0, children[i], name, utf8, 0, 1024), nullptr),
        &free);
    if (title && xcb_get_property_value_length(title.get()) > 0)
      titles << QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(title.get())),
                                  xcb_get_property_value_length(title.get()));
  }
  return titles;
}

class ProgramTest : public testing::Test {
 protected:
  ProgramTest() : runtime_("XDG_RUNTIME_DIR", runtimeFolder_.path()), platform_("QT_QPA_PLATFORM", "offscreen") {
    ::chmod(runtimeFolder_.path().c_str(), 0700);
    // Both files present: the program starts without a message.
    install_.installSettings(testsupport::configuratorResource("ConfigZT.ini"),
                             testsupport::configuratorResource("RouteZT.ini"));
  }

  testsupport::TempFolder runtimeFolder_;
  testsupport::ScopedEnv runtime_;
  testsupport::ScopedEnv platform_;
  testsupport::ConfiguratorInstallation install_;
};

TEST_F(ProgramTest, RunsUntilClosedWithItsResourcesBesideIt) {
  const QString folder = QFileInfo(QStringLiteral(SETUVIA_PATH)).path();
  for (const char* name : {"ConfigZT.ini", "RouteZT.ini", "Configurator/Generic.bmp", "Audio/Startup.wav"})
    EXPECT_TRUE(QFileInfo(folder + "/" + name).isFile()) << name;

  testsupport::ChildProcess first(SETUVIA_PATH, {});
  ASSERT_TRUE(first.started());
  EXPECT_TRUE(testsupport::spinUntil([] { return platform::isNamedLockHeld("Global\\XJQ_CONFIG"); }, 30s));
  // Started with both files, it shows its window and waits for the user.
  EXPECT_FALSE(first.waitForExit(1500ms).has_value()) << first.errors();
}

TEST_F(ProgramTest, TheMainWindowIsTitledWithItsOwnTextAlone) {
  if (!testsupport::runsUnderXvfb({96})) return;
  const testsupport::ScopedEnv x("QT_QPA_PLATFORM", "xcb");
  testsupport::ChildProcess program(SETUVIA_PATH, {});
  ASSERT_TRUE(program.started());
  const QString expected = ConfigText(0, 1);  // the templates' language is Italian
  QStringList titles;
  // The design caption comes first; the window's own text once it shows.
  EXPECT_TRUE(testsupport::spinUntil(
      [&] { return !(titles = windowTitles()).filter(QRegularExpression("^" + QRegularExpression::escape(expected))).isEmpty(); },
      30s))
      << titles.join('\n').toStdString() << program.errors();
  EXPECT_EQ(titles.join(" | ").toStdString(), expected.toStdString()) << program.errors();
}

TEST_F(ProgramTest, SecondCopyEndsAtOnceWithoutAWord) {
  const platform::NamedLock running("Global\\XJQ_CONFIG");
  ASSERT_TRUE(running.held());
  const std::string sparse = "[LANGUAGE]\r\nINDEX=0\r\n";
  install_.writeData("ConfigZT.ini", sparse);
  testsupport::ChildProcess second(SETUVIA_PATH, {});
  EXPECT_EQ(second.waitForExit(20s), std::optional<int>(0));
  EXPECT_EQ(second.readLine(0ms), std::nullopt);
  // It did not get as far as the settings.
  EXPECT_EQ(install_.readData("ConfigZT.ini"), sparse);
}

}  // namespace
