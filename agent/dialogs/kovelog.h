#pragma once

#include "agent/dialogs/agentform.h"
#include "foundation/logger.h"

class QPlainTextEdit;

// The log window: lends its read-only box to the main window's logger, which
// appends every entry from then on.
class TKOVELOG : public TAgentForm, public LogSink {
  Q_OBJECT

 public:
  TKOVELOG();
  ~TKOVELOG() override;

  QPlainTextEdit* LogTitle = nullptr;  // the column header line
  QPlainTextEdit* LOGBOX = nullptr;    // the log lines

  // LogSink: the box takes lines from its creation on, shown or not.
  bool IsPlaced() const override { return true; }
  void AddLine(const std::string& line) override;
  int LineCount() const override;
  void Clear() override;

 private:
  void FormCreate();
  void FormDestroy();
};
