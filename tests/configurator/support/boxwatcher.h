#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <ostream>
#include <vector>

// Test messages show texts as text.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace testsupport {

// A message box as the user read it.
struct ShownBox {
  QString kind;      // "TMSGBOX", "TMSGBOX_" or "QMessageBox"
  QString caption;   // the window title
  QString title;     // mType_
  QColor titleColour;
  QString message;   // mMsg_, or the plain box's text
  QString detailsLabel;
  QString details;
  QString yesText, noText;
  bool yesVisible = false, noVisible = false;
  bool closeButton = false;  // the title bar offers a close button
};

// Reads every message box that comes up modally and answers it as a user
// would: the configured button, or Escape. Other modal windows are left to
// close themselves.
class BoxWatcher : public QObject {
 public:
  enum class Answer { Yes, No, Escape };

  BoxWatcher();
  void answerWith(Answer answer) { answer_ = answer; }
  const std::vector<ShownBox>& boxes() const { return boxes_; }
  QStringList messages() const;

 private:
  void poll();

  QTimer timer_;
  Answer answer_ = Answer::Yes;
  std::vector<ShownBox> boxes_;
  QPointer<QWidget> answered_;
};

}  // namespace testsupport
