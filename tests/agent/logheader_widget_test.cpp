// The log window's header over its lines: "Time", "Ctx", "Lvl" and "Message"
// stand where those columns of the lines are drawn, however far the lines
// are scrolled sideways.
#include "support/agentfixture.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

#include "agent/dialogs/kovelog.h"
#include "foundation/logger.h"

namespace {

using agenttest::AgentFixture;

// Where the character at `position` of the box's text is drawn, across the window.
int DrawnAt(const QPlainTextEdit& box, int position) {
  QTextCursor at(box.document());
  at.setPosition(position);
  return box.viewport()->mapTo(box.window(), box.cursorRect(at).topLeft()).x();
}

TEST(LogHeader, EachTitleStaysOverItsColumnAsTheLinesScroll) {
  AgentFixture agent;
  agent.WriteSettings();
  agent.Start();
  AM->_logger->SetLevel(0);
  AM->LogMsg("a line long enough to scroll sideways: " + std::string(400, 'x'), 2);
  AM->_logger->ProcessLog();
  KOVELOG->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(KOVELOG));
  const QPlainTextEdit& header = *KOVELOG->LogTitle;
  QPlainTextEdit& lines = *KOVELOG->LOGBOX;
  const QTextBlock line = lines.document()->findBlock(lines.document()->find(QStringLiteral("scroll sideways")).position());
  ASSERT_TRUE(line.isValid());
  QScrollBar& sideways = *lines.horizontalScrollBar();
  ASSERT_GT(sideways.maximum(), 0);

  for (const int scrolled : {0, sideways.maximum() / 3, sideways.maximum()}) {
    SCOPED_TRACE(testing::Message() << "scrolled by " << scrolled);
    sideways.setValue(scrolled);
    QCoreApplication::processEvents();
    for (const char* title : {"Time", "Ctx", "Lvl", "Message"}) {
      SCOPED_TRACE(title);
      // The columns of a line are those of the header's text.
      const int column = header.toPlainText().indexOf(QLatin1String(title));
      ASSERT_GE(column, 0);
      EXPECT_EQ(DrawnAt(header, column), DrawnAt(lines, line.position() + column));
    }
  }

  // Each box lays itself out again as the window is resized, the lines kept
  // where they were scrolled to.
  sideways.setValue(sideways.maximum() / 3);
  for (const int width : {KOVELOG->width() / 2, KOVELOG->width()}) {
    KOVELOG->resize(width, KOVELOG->height());
    QCoreApplication::processEvents();
  }
  const int message = header.toPlainText().indexOf(QStringLiteral("Message"));
  EXPECT_EQ(DrawnAt(header, message), DrawnAt(lines, line.position() + message));
}

}  // namespace
