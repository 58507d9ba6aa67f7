#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "agent/chathistory.h"
#include "agent/dialogs/agentform.h"
#include "foundation/datetime.h"

class QAction;
class QMenu;
class QTextCursor;
class QTextEdit;
class QTimer;
namespace foundation {
class TRichEditURL;
class TRoundPanel;
}

// What both chat windows share: the history view `allmsg` with its pop-up
// menu, the history file behind it, the line format, the snap to the main
// window and the rescue of a window left off the desktop.
class TChatForm : public TAgentForm {
  Q_OBJECT

 public:
  // Line types: the user's own, a peer's, the server's (and the agent's own
  // notices).
  enum LineType { OwnLine = 0, PeerLine = 1, SystemLine = 2 };

  // The most of one message a view shows, the rest cut with a mark: eight
  // times what can be typed, a few screens of text that lay out in a few
  // milliseconds, where a message of megabytes (a server can send about
  // 4 MiB, a history may hold more) would hold the agent for minutes. The
  // history keeps the message whole.
  static constexpr int kShownLength = 4000;

  foundation::TRichEditURL* allmsg = nullptr;
  QMenu* ClearSelMenu = nullptr;
  QAction* SelectallBtn = nullptr;
  QAction* CopyBtn = nullptr;
  QAction* SaveAll = nullptr;
  QAction* ClearBtn = nullptr;
  QTimer* JvFormMagnet21 = nullptr;  // the pause after a move that ends in a snap

  // The history of the lines the view shows and "Save all" writes.
  virtual ChatHistory& History() { return _history; }
  // Every history the window writes lines into.
  virtual std::vector<ChatHistory*> Histories() { return {&_history}; }
  bool forcesavechat() const { return _history.forcedSaving(); }

  // The view's commands.
  void allmsgMouseUp(Qt::MouseButton button);
  void ClearSelMenuPopup();
  virtual void ClearBtnClick();
  void SelectallBtnClick();
  void CopyBtnClick();
  void SaveAllClick();
  void allmsgURLClick(const QString& link);

  // Refreshes the window; a sender means the user brought it to the front.
  virtual void FormActivate(QObject* sender) = 0;
  virtual void FormShow() = 0;

 protected:
  TChatForm(const char* objectName, const char* className, ChatHistory history);

  // "ERROR in <class>.<detail>" at level 5, after the exception when there is one.
  void LogFailure(const std::string& detail, const std::exception* failure = nullptr) const;
  // Runs a handler, logging what it raises.
  void Guarded(const std::string& detail, const std::function<void()>& body) const;

  // "<from>-->[hh.mm] <text>" at the end of the view, the name in the line's
  // colour, a text longer than kShownLength cut with a mark; the view follows it.
  void AppendLine(const QString& from, const QString& text, int type, TDateTime time);
  // The same line once the event loop's turn is over, with the other lines
  // that come in it: one layout and one scroll for a burst of received lines,
  // in the order they came, before any line added otherwise.
  void AppendLineSoon(const QString& from, const QString& text, int type, TDateTime time);
  void AppendDateLine(const std::string& date);
  // Empties the view, the lines still to come in it too.
  void ClearView();
  // A stored or received message as far as a view can show it, and one
  // character more, so the view still sees that it is cut; the rest is not
  // converted at all.
  static QString ShowablePart(const std::string& bytes);
  // Blank as the user's lines are: nothing but spaces and tabs.
  static bool IsBlank(const std::string& bytes);
  // The history's replayed lines through the window's own writer.
  using Writer = std::function<void(QString& from, QString& text, int type, TDateTime time)>;
  void ShowReplayed(const std::vector<ChatHistory::Line>& lines, const std::function<int(int senderId)>& typeOf,
                    const Writer& write);
  // A line was added to the view.
  virtual void LineShown();
  // What the user must know of the history file, as an agent line in the
  // view; the line is not stored.
  void ShowHistoryNotice(const ChatHistory::Notice& notice);
  // The red line of the view that tells the notice, in `lang`.
  static QString HistoryNoticeText(const ChatHistory::Notice& notice, int lang);
  // Names the file the history opens; false while it cannot be known yet.
  virtual bool PrepareHistory() { return true; }
  // Writes the history's lines soon after they come and tells its notices in the view.
  void BindHistory(ChatHistory& history);

  static bool SavingOn();
  // The history's settings and failure reports, through the main window.
  static ChatHistory::OptionsSource HistoryOptions();
  static ChatHistory::Log HistoryLog();
  // A skin button's pictures: as it is, under the mouse, disabled.
  static QIcon GlassIcon(const std::string& enabled, const std::string& pressed, const std::string& disabled);
  // The icon's pictures turned left for right, for right-to-left reading.
  static QIcon Mirrored(const QIcon& icon, QSize size);
  // The look of the rounded input band.
  static void StyleBand(foundation::TRoundPanel& band);
  // The user's text as one line.
  static QString WithoutLineBreaks(QString text);
  static bool IsBlank(const QString& text);
  // Keeps a memo at its largest length.
  static void LimitLength(QTextEdit& box, int maximum);
  // For messages the session did not send: who was not reached, in red.
  QString NotReachedText(const QStringList& names) const;

  // At most a fifth of the window lies on the desktop.
  bool MostlyOffDesktop() const;
  // 245, 265 from the corner of the task bar's monitor.
  void MoveBesideTaskBar();

  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

  ChatHistory _history;
  const char* _className;

 private:
  struct ShownLine {
    QString from, text;
    int type;
    TDateTime time;
  };
  void InsertLine(QTextCursor& cursor, const ShownLine& line);
  // The lines AppendLineSoon keeps, into the view at the end of the view.
  void ShowWaitingLines();
  // The view's end in sight, after lines were added at its end.
  void FollowEnd(const QTextCursor& end);

  void SnapToMainWindow();
  bool _snapping = false;
  std::vector<ShownLine> _waitingLines;
  QTimer* _historyWrite = nullptr;
};
