/*
 * Tests the init, version, start and stop calls of the library instances by their return codes and
 * side effects. Init has to accept a mode and its endpoints before start can listen; the last test
 * then connects clients to the local port and reads the echo server's greeting through it.
 */
#include "support/libraryinstance.h"
#include "support/tunnelpeers.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace ferrolinktest;
using testsupport::EchoServer;
using testsupport::TestClient;

class EntryPoints : public LibraryTest {};

TEST_F(EntryPoints, InitRefusesAModeWithoutItsEndpoints) {
  const Hop host{"server", 4000};
  struct Case {
    const char* name;
    InitArgs args;
    int result;
  };
  // Result -1 stands for a mode outside 1 to 4, and -2 for a missing or invalid endpoint; the two
  // mode cases therefore give valid hosts, to keep the causes apart. Mode 4 passes with HTTP alone
  // but not with a proxy alone, as a proxy needs an HTTP endpoint to lead to.
  const Case cases[] = {
      {"direct", {.mode = 1, .direct = host}, 0},
      {"HTTP", {.mode = 2, .http = host}, 0},
      {"proxy", {.mode = 3, .http = host, .proxy = host}, 0},
      {"auto with HTTP only", {.mode = 4, .http = host}, 0},
      {"mode 0", {.mode = 0, .direct = host, .http = host}, -1},
      {"mode 5", {.mode = 5, .direct = host, .http = host}, -1},
      {"direct without host", {.mode = 1, .http = host}, -2},
      {"HTTP with port -1", {.mode = 2, .http = {"server", -1}}, -2},
      {"HTTP with port 65536", {.mode = 2, .http = {"server", 65536}}, -2},
      {"proxy without proxy", {.mode = 3, .http = host}, -2},
      {"proxy without HTTP", {.mode = 3, .proxy = host}, -2},
      {"auto with proxy only", {.mode = 4, .proxy = host}, -2},
      {"nothing at all", {.mode = 4}, -2},
  };
  for (const LibraryInstance* lib : kBoth)
    for (const Case& c : cases) EXPECT_EQ(initInstance(*lib, c.args), c.result) << lib->name << ": " << c.name;
}

TEST_F(EntryPoints, VersionFillsAtMostTheSizeGiven) {
  for (const LibraryInstance* lib : kBoth) {
    SCOPED_TRACE(lib->name);
    char full[16];
    std::memset(full, 'x', sizeof full);
    ASSERT_EQ(lib->infoVersion(full, 8), 0);
    // The bound of 8 keeps the scan inside the size given to the call, so a missing terminator
    // shows up as length 8.
    std::size_t length = strnlen(full, 8);
    ASSERT_LT(length, 8u) << "not terminated inside the 8 bytes";
    EXPECT_GT(length, 0u);
    EXPECT_EQ(full[8], 'x');

    char small[4];
    std::memset(small, 'x', sizeof small);
    // Size 3 leaves room for two characters and the terminator, so index 3 must keep its 'x'.
    ASSERT_EQ(lib->infoVersion(small, 3), 0);
    EXPECT_EQ(std::string(small, 2), std::string(full, 2));
    EXPECT_EQ(small[2], '\0');
    EXPECT_EQ(small[3], 'x');

    // Size 0 has no room even for a terminator: the call fails and leaves the first character as
    // it was.
    EXPECT_EQ(lib->infoVersion(small, 0), -1);
    EXPECT_EQ(small[0], full[0]);
    EXPECT_EQ(lib->infoVersion(nullptr, 8), -1);
  }
}

TEST_F(EntryPoints, StartListensOnceAndReportsATakenPort) {
  EchoServer server("HELLO");
  Recorder recorder(kFirst);
  ASSERT_EQ(initInstance(kFirst, {.mode = 1, .direct = {"127.0.0.1", server.port()}}), 0);
  EXPECT_EQ(kFirst.start(), 1);
  EXPECT_EQ(kFirst.start(), 1);
  EXPECT_EQ(TestClient(listenPort(kFirst)).receive(5), "HELLO");

  // After a stop the same port is taken again at once.
  EXPECT_EQ(kFirst.stop(), 1);
  EXPECT_EQ(kFirst.start(), 1);
  EXPECT_EQ(TestClient(listenPort(kFirst)).receive(5), "HELLO");
  EXPECT_EQ(kFirst.stop(), 1);

  // The echo server already holds this port, so the next start cannot take it. The changed
  // variable counts without another init.
  testsupport::ScopedEnv taken(kFirst.portVariable, std::to_string(server.port()));
  EXPECT_EQ(kFirst.start(), 0);
  auto logs = recorder.logs();
  ASSERT_FALSE(logs.empty());
  EXPECT_NE(logs.back().find("127.0.0.1:" + std::to_string(server.port())), std::string::npos) << logs.back();
}

}  // namespace
