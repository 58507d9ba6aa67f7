// conference-server: the server side of the protocol, for the demo and for
// manual runs. The options are in README.md.

#include "tools/conference-server/conferenceserver.h"

#include "platform/quitsignals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

using conference::ServerOptions;

// Reads an option given in seconds, fractions allowed, into milliseconds: "1.5" becomes 1500, and
// anything below a millisecond is cut off. An option that is not set counts as success and leaves
// out as it was, so the default in ServerOptions stands. False means a value that is no number or
// is negative; out is then untouched.
bool Seconds(const QCommandLineParser& parser, const QString& name,
             std::chrono::milliseconds& out) {
  if (!parser.isSet(name)) return true;
  bool ok = false;
  const double seconds = parser.value(name).toDouble(&ok);
  if (!ok || seconds < 0) return false;
  out = std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
  return true;
}

// Works like Seconds: an unset option keeps the value already in out. The number is read as a
// wider unsigned type and compared with 65535 before the cast, since 65536 would otherwise wrap to
// 0, which asks for a free port.
bool Port(const QCommandLineParser& parser, const QString& name, std::uint16_t& out) {
  if (!parser.isSet(name)) return true;
  bool ok = false;
  const uint port = parser.value(name).toUInt(&ok);
  if (!ok || port > 65535) return false;
  out = static_cast<std::uint16_t>(port);
  return true;
}

// Flushes after each line, because standard output is buffered in blocks when it goes to a pipe or
// a file, and the log would lag behind what happens.
void PrintLine(const std::string& line) {
  const std::string stamp = QTime::currentTime().toString("hh:mm:ss.zzz").toStdString();
  std::fprintf(stdout, "%s %s\n", stamp.c_str(), line.c_str());
  std::fflush(stdout);
}

}  // namespace

// Turns the command line into ServerOptions, loads the users, and runs the server inside the Qt
// event loop until a signal ends it. The exit code is 2 for a wrong command line, 1 when the users
// cannot be loaded or the server does not start, and otherwise what the event loop returns.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("conference-server");

  QCommandLineParser parser;
  parser.setApplicationDescription("The conferencing server that AgentKOVE signs in to.");
  parser.addHelpOption();
  parser.addOptions({
      {"users", "The users file.", "file"},
      {"port", "Port of the agents' connections (default 8014; 0: a free one).", "port", "8014"},
      {"version", "Protocol version announced at sign-in (default 20130930).", "yyyymmdd"},
      {"bind", "Address to listen on (default 127.0.0.1).", "address"},
      {"http-port", "Also serve the HTTP port where agents open tunnels.", "port"},
      {"ping-interval", "Seconds between pings of an idle connection (default 30; 0: none).",
       "seconds"},
      {"ack-timeout", "Seconds to wait for an acknowledgement (default 60).", "seconds"},
      {"invite-timeout", "Seconds invitees have to answer (default 35).", "seconds"},
      {"answer-delay",
       "Seconds a user who answers by himself takes to accept a call or call back (default 2).",
       "seconds"},
      {"min-agent-version", "Refuse agents older than this version.", "yyyymmdd"},
      {"single-sign-in", "Refuse a user who is signed in already."},
      {"contact-requests", "Adding a contact asks the other user first."},
      {"kerberos", "Accept Kerberos sign-in with the keytab that KRB5_KTNAME names."},
      {"scheduler-link", "Address of the scheduler page offered at sign-in.", "url"},
      {"profiles", "Conference profiles, separated by commas.", "list"},
      {"default-profile", "The profile offered first.", "name"},
      {"hash-password", "Read a password from standard input and print its stored form."},
      {"quiet", "Log nothing."},
  });
  // Handles --help and unknown options itself by ending the process, so the code below sees only
  // options from the list above.
  parser.process(app);

  // Comes before the checks below, so it works without --users. One line is read, and its line end
  // is not part of the password.
  if (parser.isSet("hash-password")) {
    std::string password;
    std::getline(std::cin, password);
    std::cout << conference::HashPassword(password) << "\n";
    return 0;
  }

  ServerOptions options;
  options.keepReceived = false;
  // With --quiet no log function is set at all, instead of one that drops the lines.
  if (!parser.isSet("quiet")) options.log = PrintLine;
  if (parser.isSet("version")) options.version = parser.value("version").toStdString();
  if (parser.isSet("bind")) options.bindAddress = parser.value("bind").toStdString();
  if (parser.isSet("min-agent-version"))
    options.minimumAgentVersion = parser.value("min-agent-version").toStdString();
  if (parser.isSet("scheduler-link"))
    options.schedulerLink = parser.value("scheduler-link").toStdString();
  if (parser.isSet("profiles")) {
    // A given list replaces the built-in profiles instead of adding to them: "a, b,,c" gives a, b
    // and c, trimmed and without the empty part.
    options.profiles.clear();
    for (const QString& profile : parser.value("profiles").split(',', Qt::SkipEmptyParts))
      options.profiles.push_back(profile.trimmed().toStdString());
  }
  if (parser.isSet("default-profile"))
    options.defaultProfile = parser.value("default-profile").toStdString();
  options.singleSignIn = parser.isSet("single-sign-in");
  options.contactRequests = parser.isSet("contact-requests");
  options.kerberos = parser.isSet("kerberos");
  // Has to be set here, before Port runs: isSet is false for an option that only has its declared
  // default, so Port would not read the 8014 from the parser.
  options.port = 8014;
  options.httpTunnel = parser.isSet("http-port");
  // The chain stops at the first bad value, and one message serves for all six options.
  if (!Port(parser, "port", options.port) || !Port(parser, "http-port", options.httpPort) ||
      !Seconds(parser, "ping-interval", options.pingInterval) ||
      !Seconds(parser, "ack-timeout", options.ackTimeout) ||
      !Seconds(parser, "invite-timeout", options.inviteTimeout) ||
      !Seconds(parser, "answer-delay", options.answerDelay)) {
    std::fprintf(stderr, "conference-server: a port or a time is not a number in range\n");
    return 2;
  }
  // Runs whether or not --version was given, so the default has to pass too. With the length fixed
  // at eight, finding no character outside the digits is enough.
  if (options.version.size() != 8 ||
      options.version.find_first_not_of("0123456789") != std::string::npos) {
    std::fprintf(stderr, "conference-server: the version is eight digits, year, month, day\n");
    return 2;
  }
  if (!parser.isSet("users")) {
    std::fprintf(stderr, "conference-server: --users FILE is needed\n");
    return 2;
  }

  std::string error;
  // Both LoadUsers and Start below explain a failure through error, which is printed as it stands.
  auto users = conference::LoadUsers(parser.value("users").toStdString(), error);
  if (!users) {
    std::fprintf(stderr, "conference-server: %s\n", error.c_str());
    return 1;
  }
  conference::ConferenceServer server(options, std::move(*users));
  if (!server.Start(error)) {
    std::fprintf(stderr, "conference-server: %s\n", error.c_str());
    return 1;
  }
  // SIGINT, SIGTERM and SIGHUP end the event loop, so the server stops cleanly.
  platform::QuitOnSignals([&app] { app.quit(); });
  // Blocks until quit is called; Stop runs after the loop has ended, while app still exists.
  const int code = app.exec();
  server.Stop();
  return code;
}
