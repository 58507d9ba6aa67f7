/*
 * Delivers events and stops a std::exception thrown by a handler; other types propagate.
 */
#include "agent/agentapplication.h"

#include <exception>

#include "agent/forms.h"

bool TAgentApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& failure) {
    // While AM is null, the failure goes unreported.
    if (AM) AM->mainexception(receiver, failure);
    return false;
  }
}
