#pragma once

#include "tools/conference-server/conferenceserver.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace servertest {

using namespace std::chrono_literals;

// Four users: alice has bob and carol as contacts and bob in her group
// "Friends"; bob and carol have alice; dave, a room system behind the H.323
// gateway, has nobody. carol's password is stored hashed.
inline constexpr char kUsersFile[] = R"(# test users
[1001]
login=alice
password=wonder
name=Alice
surname=Archer
mail=alice@example.com
company=Quorvane
role=Engineer
directory=Engineering
contacts=1002,1003
group=Friends:1002

[1002]
login=bob
password=builder
name=Bob
surname=Baker
directory=Engineering
contacts=1001

[1003]
login=carol
password=sha256$5eed$02c2f8989aaef68ce7f1074d5c4588a4dca193271452d06148ed76a63fb02e4e
name=Carol
surname=Cooper
directory=Sales
contacts=1001

[1004]
login=dave
password=diver
name=Dave
surname=Dunn
h323=ROOM#7
directory=Sales
)";

inline constexpr std::int32_t kAlice = 1001;
inline constexpr std::int32_t kBob = 1002;
inline constexpr std::int32_t kCarol = 1003;
inline constexpr std::int32_t kDave = 1004;

// The sign-in request with a password, as an agent fills it.
std::unique_ptr<serverlink::TMessageKOVE_AUTH_REQ> SignInRequest(const std::string& login,
                                                                 const std::string& password);

// Quiet defaults: no pings unless a test asks for them.
conference::ServerOptions QuietOptions();

// A started server over the test users; null (with a test failure) when it
// does not start.
std::unique_ptr<conference::ConferenceServer> StartServer(conference::ServerOptions options);

// Runs the calling thread's events until `done` holds or the time-out passes.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s);

}  // namespace servertest
