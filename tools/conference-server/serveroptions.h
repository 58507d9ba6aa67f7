#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Everything about the server that a test or a person running it chooses.

namespace conference {

using namespace std::chrono_literals;

// A range the agent keeps its window time-outs in, in seconds.
struct TimeoutBounds {
  std::int32_t recommended = 30;
  std::int32_t minimum = 1;
  std::int32_t maximum = 60;
};

// Where a sign-in is sent instead of being answered here.
struct Redirect {
  std::string host = "127.0.0.1";
  std::int32_t port = 8014;
  std::string cookie;
  std::string version;  // the version the other server announces; empty: this one's
  std::int32_t mode = -1;
  bool once = false;  // only the next sign-in is sent away
};

struct ServerOptions {
  std::string bindAddress = "127.0.0.1";
  std::uint16_t port = 0;  // 0: a free one
  // The HTTP port where agents open a tunnel with CONNECT; 0: a free one.
  bool httpTunnel = false;
  std::uint16_t httpPort = 0;

  // The protocol version announced at sign-in: eight digits, year, month, day.
  std::string version = "20130930";
  // Agents announcing an older version are refused (result 4); empty: none is.
  std::string minimumAgentVersion;

  std::chrono::milliseconds pingInterval = 30s;  // 0: no pings
  std::chrono::milliseconds ackTimeout = 60s;
  std::chrono::milliseconds inviteTimeout = 35s;  // how long invitees have to answer
  // How long a user who answers by himself takes to accept a call or to call
  // back: long enough for the caller to see the call ring.
  std::chrono::milliseconds answerDelay = 2s;

  TimeoutBounds inviteWindow;
  TimeoutBounds chatWindow;
  bool useSurname = true;
  bool useAudioCall = false;
  bool enableAnonymous = true;
  bool enableH323 = false;
  // Which sign-in replies tell the agent not to sign in again by itself. A
  // refused password is asked again with the same password, for ever.
  enum class StopAutoConnect { Never, OnRefusedPassword, Always };
  StopAutoConnect stopAutoConnect = StopAutoConnect::OnRefusedPassword;
  std::string schedulerLink;

  // A user who signs in while signed in elsewhere is refused (result 3).
  bool singleSignIn = false;
  // Adding a contact asks the other user first.
  bool contactRequests = false;
  // Kerberos sign-in, with the service keys of the keytab KRB5_KTNAME names.
  bool kerberos = false;

  std::vector<std::string> profiles = {"basso.", "medio.", "alto."};
  std::string defaultProfile = "medio.";
  // Contacts per contact-list message.
  std::size_t contactsPerMessage = 50;

  // Keeps every received message for the test interface to wait for.
  bool keepReceived = true;
  // One line per message received and sent, and per fault; called on the
  // server's thread.
  std::function<void(const std::string& line)> log;
};

}  // namespace conference
