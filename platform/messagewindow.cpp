/*
 * Carries posted and sent messages in one private event type, which event() recognises and passes
 * to the handler. A posted message is a heap event that the queue owns; a sent one lives on the
 * stack, so its answer can be read after delivery.
 */
#include "platform/messagewindow.h"

#include <QCoreApplication>
#include <QThread>

namespace platform {

WindowMessageEvent::WindowMessageEvent(const WindowMessage& message, std::optional<std::string> text)
    : QEvent(eventType()), message(message), text(std::move(text)) {}

QEvent::Type WindowMessageEvent::eventType() {
  // The static registers the type on first use and keeps it: event() knows its messages by this
  // one value.
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

MessageWindow::MessageWindow(Handler handler, QObject* parent) : QObject(parent), handler_(std::move(handler)) {}

void MessageWindow::post(std::uint32_t message, std::int32_t wParam, std::int32_t lParam,
                         std::optional<std::string> text) {
  // The event loop takes the event over and deletes it, delivered or not.
  QCoreApplication::postEvent(this, new WindowMessageEvent({message, wParam, lParam}, std::move(text)));
}

std::int32_t MessageWindow::send(std::uint32_t message, std::int32_t wParam, std::int32_t lParam,
                                 std::optional<std::string> text) {
  Q_ASSERT_X(QThread::currentThread() == thread(), "MessageWindow::send", "called from another thread");
  WindowMessageEvent event({message, wParam, lParam}, std::move(text));
  QCoreApplication::sendEvent(this, &event);
  return event.answer;
}

bool MessageWindow::event(QEvent* event) {
  if (event->type() != WindowMessageEvent::eventType()) return QObject::event(event);
  auto* message = static_cast<WindowMessageEvent*>(event);
  // Without a handler the answer stays 0 and the event still counts as handled.
  if (handler_) message->answer = handler_(message->message, message->text);
  return true;
}

}  // namespace platform
