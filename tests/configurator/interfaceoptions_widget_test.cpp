/*
 * Drives the wizard for language and skin through its buttons, lists and timers and checks which
 * settings it changes. Options stores a language, a skin and a set of skin folders, starts the
 * configurator over them and builds the hub and the wizard on top. The way leads from the welcome
 * page through language and skin to the final report. One timer moves an idle welcome page on,
 * another the skin page when there is at most one skin. Choices are written page by page, so
 * changes can be read before Finish is clicked.
 */
#include "configurator/configtexts.h"
#include "configurator/hub.h"
#include "configurator/interfaceoptions.h"
#include "configurator/mainwindow.h"
#include "support/boxwatcher.h"
#include "support/setupdriving.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using testing::IsEmpty;
using testsupport::BoxWatcher;
using testsupport::child;
using testsupport::choose;
using testsupport::click;
using Keys = std::map<std::string, std::string>;

// The wizard over a stored language and skin, with these skin folders (none
// at all: no "med" folder).
class Options {
 public:
  Options(const std::string& language, const std::string& skin, const std::optional<QStringList>& skins)
      : started([&](testsupport::ConfiguratorInstallation& install) {
          install.setKey("LANGUAGE", "INDEX", language);
          install.setKey("SKIN", "SELSKIN", skin);
          // Without a list the med folder is never made, while an empty list still creates it. The
          // wizard shows a different notice for each of the two.
          if (!skins) return;
          ASSERT_TRUE(QDir().mkpath(QString::fromStdString(install.dataFolder() + "med")));
          for (const QString& folder : *skins)
            ASSERT_TRUE(QDir().mkpath(QString::fromStdString(install.dataFolder() + "med/") + folder));
        }),
        hub(*started.main),
        wizard(hub),
        changes(started.install) {
    wizard.show();
  }
  QString page() const { return child<QStackedWidget>(wizard, "GenOpt_Pages")->currentWidget()->objectName(); }
  QString label(const char* name) const { return child<QLabel>(wizard, name)->text(); }
  // Asks for the name as a list and as a combo box. A lookup of the wrong type finds nothing, so
  // one call serves both kinds, and an unknown name gives an empty list.
  QStringList items(const char* name) const {
    QStringList all;
    if (auto* list = wizard.findChild<QListWidget*>(QLatin1String(name)))
      for (int i = 0; i < list->count(); ++i) all << list->item(i)->text();
    if (auto* list = wizard.findChild<QComboBox*>(QLatin1String(name)))
      for (int i = 0; i < list->count(); ++i) all << list->itemText(i);
    return all;
  }
  Keys changed() const { return changes.changed(); }
  // Setting the interval of a running timer starts it anew, so the short wait applies at once
  // instead of after the 7000 ms already under way.
  void fastTimer(const char* name) const { child<QTimer>(wizard, name)->setInterval(30); }

  // Members are built in this order: the hub needs the main window and the wizard needs the hub.
  // The comparison comes last, so the language and skin stored during setup do not count as
  // changes. Destruction runs backwards, which removes the wizard before the hub it refers to.
  testsupport::StartedConfigurator started;
  Tadvsetup hub;
  TGenOption_form wizard;
  testsupport::ClientSettingsChanges changes;
};

// Neither sorted nor in one letter case, so the wizard's own order shows: Blue, night, Standard.
// Plain byte order would put night last.
const QStringList kThreeSkins{"Standard", "night", "Blue"};

TEST(InterfaceOptions, AnIdleWelcomeMovesOnToTheLanguage) {
  Options options("0", "Standard", kThreeSkins);
  auto* timer = child<QTimer>(options.wizard, "GeneralOptionTimer");
  EXPECT_EQ(timer->interval(), 7000);
  EXPECT_TRUE(timer->isActive());
  options.fastTimer("GeneralOptionTimer");
  EXPECT_TRUE(QTest::qWaitFor([&] { return options.page() == "language_page"; }, 2000));
  EXPECT_FALSE(timer->isActive());
}

TEST(InterfaceOptions, ChoosingLanguageAndSkinWritesBothAndTheReportShowsThem) {
  // Declared before the wizard, so it is in place while the wizard is built and until it is gone.
  BoxWatcher boxes;
  Options options("0", "Standard", kThreeSkins);
  EXPECT_EQ(options.page(), "welcome_page");
  click(options.wizard, "Welcome_next_btn");
  EXPECT_FALSE(child<QTimer>(options.wizard, "GeneralOptionTimer")->isActive());
  EXPECT_EQ(options.label("curent_language"), "English");
  // The current language is left out and the rest keep their index order. Français is therefore
  // index 3, the value written below.
  EXPECT_EQ(options.items("languageList"), (QStringList{"Italiano", "Espa\u00F1ol", "Fran\u00E7ais"}));
  click(options.wizard, "lang_N_btn");
  ASSERT_EQ(options.page(), "change_lang_page");
  choose(child<QComboBox>(options.wizard, "langugaes"), QString::fromUtf8("Fran\u00E7ais"));
  click(options.wizard, "change_Lang_next");
  EXPECT_EQ(options.page(), "skin_page");
  // The language is stored on leaving its page, before a skin has been picked.
  EXPECT_EQ(options.changed(), (Keys{{"language/index", "0 -> 3"}}));
  EXPECT_EQ(options.label("current_skin"), "Standard");
  EXPECT_EQ(options.items("skinlist"), (QStringList{"Blue", "night"}));
  EXPECT_FALSE(child<QTimer>(options.wizard, "defaultSkinTimer")->isActive());
  click(options.wizard, "skin_N_btn");
  choose(child<QComboBox>(options.wizard, "skin"), "night");
  click(options.wizard, "skin_next_btn");
  EXPECT_EQ(options.page(), "final_report");
  EXPECT_EQ(options.label("last_Language"), QString::fromUtf8("Fran\u00E7ais"));
  EXPECT_EQ(options.label("Last_Skin"), "night");
  EXPECT_EQ(options.changed(), (Keys{{"language/index", "0 -> 3"}, {"skin/selskin", "Standard -> night"}}));

  // Changing the language again from the report comes back to it.
  click(options.wizard, "final_lang");
  EXPECT_EQ(options.page(), "change_lang_page");
  // The page was opened from the report, so there is no earlier step to go back to.
  EXPECT_FALSE(child<QPushButton>(options.wizard, "change_lang_prv")->isEnabled());
  choose(child<QComboBox>(options.wizard, "langugaes"), "Italiano");
  click(options.wizard, "change_Lang_next");
  EXPECT_EQ(options.page(), "final_report");
  EXPECT_EQ(options.label("last_Language"), "Italiano");
  click(options.wizard, "Finish_btn");
  EXPECT_FALSE(options.wizard.isVisible());
  // Changes are measured from the start, so Français followed by Italiano reads 0 -> 1 and not 3
  // -> 1.
  EXPECT_EQ(options.changed(), (Keys{{"language/index", "0 -> 1"}, {"skin/selskin", "Standard -> night"}}));
  // The configurator keeps its own language for the run.
  EXPECT_EQ(options.started.main->FLanguage, 0);
  EXPECT_THAT(boxes.messages(), IsEmpty());
}

TEST(InterfaceOptions, IndexFourShowsItalianPreselectsNothingAndIsKept) {
  Options options("4", "Standard", kThreeSkins);
  EXPECT_EQ(options.label("curent_language"), "Italiano");
  // Italian is shown as current although index 4 has no entry of its own in the box, so nothing is
  // selected. Accepting the current language then leaves the 4 in the file, as the empty change
  // list at the end confirms.
  EXPECT_EQ(child<QComboBox>(options.wizard, "langugaes")->currentIndex(), -1);
  EXPECT_EQ(options.items("languageList"), (QStringList{"English", "Espa\u00F1ol", "Fran\u00E7ais"}));
  // Text of the configurator's language: index 4 makes it Italian.
  EXPECT_EQ(child<QPushButton>(options.wizard, "Lang_Y_btn")->text(), ConfigText(14, 1));
  click(options.wizard, "Welcome_next_btn");
  click(options.wizard, "Lang_Y_btn");
  EXPECT_EQ(options.page(), "skin_page");
  click(options.wizard, "skin_Y_btn");
  click(options.wizard, "Finish_btn");
  EXPECT_THAT(options.changed(), IsEmpty());
}

TEST(InterfaceOptions, TheStoredSkinIsCurrentAndPreselectedOrElseTheFirst) {
  struct Case {
    const char* stored;
    const char* current;
    QStringList others;
  };
  // NIGHT finds the folder night, as case is ignored, and the folder's spelling is shown. Gone
  // matches no folder, so Blue, the first in order, is shown as current. In that case Blue also
  // stays among the others, which therefore hold three names instead of two.
  const Case cases[] = {
      {"Blue", "Blue", {"night", "Standard"}},
      {"NIGHT", "night", {"Blue", "Standard"}},
      {"Gone", "Blue", {"Blue", "night", "Standard"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    Options options("0", c.stored, kThreeSkins);
    EXPECT_EQ(options.label("current_skin"), c.current);
    EXPECT_EQ(child<QComboBox>(options.wizard, "skin")->currentText(), c.current);
    EXPECT_EQ(options.items("skinlist"), c.others);
    EXPECT_TRUE(child<QPushButton>(options.wizard, "final_skin")->isEnabled());
  }
}

TEST(InterfaceOptions, WithAtMostOneSkinTheSkinPageMovesOnByItself) {
  struct Case {
    const char* name;
    std::optional<QStringList> skins;
    QString notice;  // empty: none shown
  };
  const Case cases[] = {
      {"no skin folder", std::nullopt, ConfigText(81, 0)},
      {"an empty skin folder", QStringList{}, ConfigText(82, 0)},
      {"one skin", QStringList{"Standard"}, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoxWatcher boxes;
    Options options("0", "Standard", c.skins);
    click(options.wizard, "Welcome_next_btn");
    click(options.wizard, "Lang_Y_btn");
    // Visibility means something only on the page being shown: widgets on any other page count as
    // hidden, and the checks below would pass for the wrong reason.
    ASSERT_EQ(options.page(), "skin_page");
    EXPECT_EQ(child<QPushButton>(options.wizard, "skin_Y_btn")->text(), ">>");
    EXPECT_FALSE(child<QPushButton>(options.wizard, "skin_N_btn")->isVisible());
    EXPECT_FALSE(child<QListWidget>(options.wizard, "skinlist")->isVisible());
    EXPECT_EQ(child<QLabel>(options.wizard, "no_skinpath_lbl")->isVisible(), !c.notice.isEmpty());
    if (!c.notice.isEmpty()) {
      EXPECT_EQ(options.label("no_skinpath_lbl"), c.notice);
    }
    EXPECT_FALSE(child<QPushButton>(options.wizard, "final_skin")->isEnabled());
    auto* timer = child<QTimer>(options.wizard, "defaultSkinTimer");
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 7000);
    // The real delay was checked just above and is shortened only afterwards, so the test need not
    // sit through it.
    options.fastTimer("defaultSkinTimer");
    EXPECT_TRUE(QTest::qWaitFor([&] { return options.page() == "final_report"; }, 2000));
    EXPECT_FALSE(timer->isActive());
    // The report names the stored skin even when there is no folder for it, and finishing writes
    // nothing.
    EXPECT_EQ(options.label("Last_Skin"), "Standard");
    click(options.wizard, "Finish_btn");
    EXPECT_THAT(options.changed(), IsEmpty());
    EXPECT_THAT(boxes.messages(), IsEmpty());
  }
}

TEST(InterfaceOptions, LeavingTheSkinPageStopsItsTimer) {
  Options options("0", "Standard", QStringList{"Standard"});
  click(options.wizard, "Welcome_next_btn");
  click(options.wizard, "Lang_Y_btn");
  // Leaves by hand before the delay is over. A timer still running would go off later, while the
  // report is already on show.
  click(options.wizard, "skin_Y_btn");
  EXPECT_EQ(options.page(), "final_report");
  EXPECT_FALSE(child<QTimer>(options.wizard, "defaultSkinTimer")->isActive());
}

TEST(InterfaceOptions, TheHubOpensIt) {
  BoxWatcher boxes;
  testsupport::StartedConfigurator started;
  Tadvsetup hub(*started.main);
  hub.show();
  // This test stores no language, so the installation's own setting applies and the title is
  // expected in Italian, text column 1.
  EXPECT_TRUE(testsupport::opensModally(hub, "OptionBtn", "GenOption_form", [](QWidget& shown) {
    EXPECT_EQ(shown.windowTitle(), ConfigText(70, 1));
  }));
  EXPECT_FALSE(hub.FOptionsFailed);
  EXPECT_THAT(boxes.messages(), IsEmpty());
}

}  // namespace
