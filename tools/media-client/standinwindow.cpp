/*
 * Builds a small Qt window that describes a command and has a button that quits the application.
 * showStandInWindow takes its label text from describe, which shows either the session file or the
 * conference fields. A QApplication must exist before the call, and the caller must keep the
 * returned pointer, since destroying it removes the window.
 */
#include "tools/media-client/standinwindow.h"

#include "platform/codepage.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace mediaclient {

namespace {

constexpr int kWidth = 320;
constexpr const char* kRoles[] = {"", "participant", "supervisor", "passive participant"};

QString describe(const Command& command) {
  if (command.form == Form::SessionFile)
    return QStringLiteral("Playing the saved session\n%1").arg(QString::fromLocal8Bit(command.sessionFile));
  const auto field = [&](int i) { return platform::fromCodePage(command.fields[static_cast<std::size_t>(i)].value); };
  // A single arg call fills the places in one pass, so a "%1" inside a room or user name stays
  // plain text.
  return QStringLiteral("Conference %1\n%2, as %3\nserver %4:%5")
      .arg(field(3), field(1), QLatin1String(kRoles[command.role]), field(6), field(7));
}

}  // namespace

std::unique_ptr<QWidget> showStandInWindow(const Command& command) {
  auto window = std::make_unique<QWidget>();
  window->setObjectName(QStringLiteral("StandInWindow"));
  window->setWindowTitle(QStringLiteral("ClientZT (stand-in media client)"));
  // Wide enough for the window manager to show that title whole.
  window->setMinimumWidth(kWidth);
  // The window, as parent, deletes the layout, label and button.
  auto* layout = new QVBoxLayout(window.get());
  auto* text = new QLabel(describe(command), window.get());
  text->setObjectName(QStringLiteral("Conference"));
  layout->addWidget(text);
  auto* leave = new QPushButton(QStringLiteral("Leave the conference"), window.get());
  leave->setObjectName(QStringLiteral("Leave"));
  QObject::connect(leave, &QPushButton::clicked, &QCoreApplication::quit);
  layout->addWidget(leave);
  window->show();
  return window;
}

}  // namespace mediaclient
