#pragma once

#include "agent/dialogs/agentform.h"
#include "foundation/logger.h"

class QLabel;
class QPlainTextEdit;

// The log window: lends its read-only box to the main window's logger, which
// appends every entry from then on.
class TKOVELOG : public TAgentForm, public LogSink {
  Q_OBJECT

 public:
  TKOVELOG();
  ~TKOVELOG() override;

  QWidget* TitlePanel = nullptr;
  QLabel* PanelTitle = nullptr;
  QLabel* Image1 = nullptr;
  QWidget* Panel1 = nullptr;
  QPlainTextEdit* LogTitle = nullptr;  // the column header line
  QPlainTextEdit* LOGBOX = nullptr;    // the log lines

  // The header over the columns of a log line: "Time" at column 1, "Ctx" at
  // 16, "Lvl" at 23, "Message" at 32.
  static std::string HeaderLine();

  void UpdateGuiForSelectedLanguage(int language);
  void SetGUI();

  // LogSink: the box takes lines from its creation on, shown or not.
  bool IsPlaced() const override { return true; }
  void AddLine(const std::string& line) override;
  int LineCount() const override;
  void Clear() override;

 private:
  void FormCreate();
  void FormDestroy();
  void HeaderFollowsLines();
};
