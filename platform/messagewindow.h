#pragma once

#include "platform/windowmessage.h"

#include <QEvent>
#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// The hidden message window through which a program posts work to itself, to
// run after the current handler has returned, and delivers messages at once.
namespace platform {

inline constexpr std::uint32_t WM_USER = 0x400;

// One message on its way to a MessageWindow; it owns its text.
class WindowMessageEvent : public QEvent {
 public:
  WindowMessageEvent(const WindowMessage& message, std::optional<std::string> text);
  static QEvent::Type eventType();

  const WindowMessage message;
  const std::optional<std::string> text;
  std::int32_t answer = 0;
};

class MessageWindow : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<std::int32_t(const WindowMessage& message, const std::optional<std::string>& text)>;

  explicit MessageWindow(Handler handler, QObject* parent = nullptr);

  // Queued: the handler runs from the event loop of the window's thread. Safe
  // from any thread. A message still queued when the window goes is dropped.
  void post(std::uint32_t message, std::int32_t wParam = 0, std::int32_t lParam = 0,
            std::optional<std::string> text = std::nullopt);

  // Direct: the handler runs now and its answer is returned. Only from the
  // window's own thread.
  std::int32_t send(std::uint32_t message, std::int32_t wParam = 0, std::int32_t lParam = 0,
                    std::optional<std::string> text = std::nullopt);

 protected:
  bool event(QEvent* event) override;

 private:
  Handler handler_;
};

}  // namespace platform
