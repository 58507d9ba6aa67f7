// The contacts page after a switch to the right-to-left language: the filter
// caption and the main group read Arabic, the settings file keeps the names
// it stores.
#include "support/contacttreepage.h"
#include "support/screenshot.h"

#include <QLabel>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "agent/contacthandler.h"
#include "agent/controltexts.h"
#include "foundation/texts.h"

namespace {

using agenttest::ContactPage;
using testsupport::RunUntil;

void SwitchToArabic(TAM& am) {
  am._IniMngKOVE->language = language::Arabic;
  am.UpdateGuiForSelectedLanguage(language::Arabic);
}

// The width the tree's rows ask for the node in a window of that direction.
int RowWidth(QTreeWidget& tree, QTreeWidgetItem* group, Qt::LayoutDirection direction) {
  QStyleOptionViewItem option;
  option.initFrom(&tree);
  option.direction = direction;
  return tree.itemDelegate()->sizeHint(option, tree.model()->index(tree.indexOfTopLevelItem(group), 0)).width();
}

TEST(ArabicCaptions, TheFilterAndTheMainGroupReadArabicWhileTheStoredNamesStay) {
  ContactPage page("");
  TAM& am = page.am();
  SwitchToArabic(am);
  EXPECT_EQ(am.Contactst->text(), MSG_LKoveMsgStr(131, language::Arabic));

  TMyTreeNode* main = page.Group("(All contacts)");
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(main->MainGrp());
  QTreeWidget& tree = *am.tree_gestione;
  // The row makes room for the Arabic caption, not for the stored name.
  const QFontMetrics bold(main->data(0, Qt::FontRole).value<QFont>());
  const int longer = bold.horizontalAdvance(controltexts::RightToLeftMainGroupCaption()) -
                     bold.horizontalAdvance(QStringLiteral("(All contacts)"));
  ASSERT_NE(longer, 0);
  EXPECT_NEAR(RowWidth(tree, main, Qt::RightToLeft) - RowWidth(tree, main, Qt::LeftToRight), longer, 1);

  // The node and the file keep "(All contacts)": its state is stored under it.
  for (const bool open : {true, false}) {
    main->setExpanded(open);
    const std::string stored = page.Stored();
    EXPECT_NE(stored.find(open ? "(All contacts)=M$O" : "(All contacts)=M$C"), std::string::npos) << stored;
    EXPECT_EQ(stored.find('?'), std::string::npos) << stored;
  }
  EXPECT_EQ(main->Name(), "(All contacts)");
  EXPECT_EQ(main->text(0), QStringLiteral("(All contacts)"));
}

TEST(ArabicCaptions, ContactsPageScreenshot) {
  if (!testsupport::runsUnderXvfb({96})) return;
  ContactPage page("");
  TAM& am = page.am();
  SwitchToArabic(am);
  am.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&am));
  EXPECT_EQ(am.layoutDirection(), Qt::RightToLeft);
  EXPECT_EQ(testsupport::screenshotProblems(am, QStringLiteral("contacts-page-rtl"),
                                            {QStringLiteral("ContactView"), QStringLiteral("MainPanelPager"),
                                             QStringLiteral("ButtonPanel"), QStringLiteral("MsgPanel")})
                .join("\n")
                .toStdString(),
            "");
}

}  // namespace
