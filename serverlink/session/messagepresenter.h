#pragma once

#include <QString>

// Where the session's message boxes go. The program shows them as the modal
// message box; tests put a presenter of their own in place and answer them.
namespace serverlink {

struct SessionMessage {
  QString text;     // already broken into lines
  int kind = 0;     // 1 error, 2 information, 3 warning
  int buttons = 1;  // 1 OK, 2 Yes and No
  int language = 0;
  QString caption;
};

class SessionMessagePresenter {
 public:
  virtual ~SessionMessagePresenter() = default;
  // Shows the message until it is answered: 1 for Yes or OK, 0 otherwise.
  virtual int Show(const SessionMessage& message) = 0;
};

// The presenter in use: the message box unless a test has set another.
SessionMessagePresenter& sessionMessagePresenter();
// nullptr puts the message box back. The presenter set must outlive its use.
void setSessionMessagePresenter(SessionMessagePresenter* presenter);

}  // namespace serverlink
