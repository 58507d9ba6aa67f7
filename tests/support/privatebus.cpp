/*
 * Writes a configuration into a temporary folder, starts dbus-daemon with it and keeps the address
 * the daemon prints. The constructor leaves the address empty when the program is not installed or
 * prints nothing, so callers check address() before connecting.
 */
#include "support/privatebus.h"

#include <QStandardPaths>

#include <optional>
#include <vector>

namespace testsupport {

PrivateBus::PrivateBus() {
  if (program().empty()) return;
  // No service folders: nothing on this bus starts on demand.
  folder_.write("bus.conf",
                "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig>\n"
                "  <listen>unix:path=" + folder_.file("bus_socket") + "</listen>\n"
                "  <auth>EXTERNAL</auth>\n"
                "  <policy context=\"default\">\n"
                "    <allow user=\"*\"/>\n"
                "    <allow own=\"*\"/>\n"
                "    <allow send_type=\"method_call\"/> <allow send_type=\"signal\"/>\n"
                "    <allow send_type=\"method_return\"/> <allow send_type=\"error\"/>\n"
                "    <allow receive_type=\"method_call\"/> <allow receive_type=\"signal\"/>\n"
                "    <allow receive_type=\"method_return\"/> <allow receive_type=\"error\"/>\n"
                "  </policy>\n"
                "</busconfig>\n");
  // With --nofork the daemon stays the very process that ChildProcess started, instead of going on
  // in the background out of its reach. The address goes to descriptor 1, where readLine finds it.
  daemon_ = std::make_unique<ChildProcess>(
      program(), std::vector<std::string>{"--config-file=" + folder_.file("bus.conf"), "--nofork", "--print-address=1"});
  // The daemon prints its address once it listens, so this also waits until clients can connect.
  if (std::optional<std::string> line = daemon_->readLine()) address_ = *line;
}

std::string PrivateBus::program() { return QStandardPaths::findExecutable("dbus-daemon").toStdString(); }

}  // namespace testsupport
