// Whether the listener on a port is the instance's own: only a connection its
// own listener accepted says so, and the check itself is carried nowhere.
#include "support/heldport.h"
#include "support/libraryinstance.h"
#include "support/tunnelpeers.h"

#include <gtest/gtest.h>

namespace {

using namespace ferrolinktest;
using testsupport::HeldPort;
using testsupport::EchoServer;
using testsupport::TestClient;

class ListenerCheck : public LibraryTest {};

TEST_F(ListenerCheck, OnlyTheInstancesOwnListenerPasses) {
  for (const LibraryInstance* lib : kBoth) {
    SCOPED_TRACE(lib->name);
    EchoServer server("HELLO");
    HeldPort other;
    Recorder recorder(*lib);
    ASSERT_EQ(initInstance(*lib, {.mode = 1, .direct = {"127.0.0.1", server.port()}}), 0);

    // Nothing of its own listens yet: nobody is even asked.
    EXPECT_EQ(lib->checkListener(other.port()), 0);
    EXPECT_EQ(other.drain().connections, 0);

    ASSERT_EQ(lib->start(), 1);
    EXPECT_EQ(lib->checkListener(listenPort(*lib)), 1);
    EXPECT_EQ(lib->checkListener(other.port()), 0) << "another program's listener";
    const HeldPort::Received received = other.drain();
    EXPECT_EQ(received.connections, 1);
    EXPECT_EQ(received.bytes, "") << "it gets no byte";

    // The check opened no tunnel, and connections are carried as before.
    EXPECT_EQ(server.connections(), 0);
    EXPECT_EQ(recorder.disconnects(), 0);
    EXPECT_EQ(TestClient(listenPort(*lib)).receive(5), "HELLO");

    ASSERT_EQ(lib->stop(), 1);
    EXPECT_EQ(lib->checkListener(listenPort(*lib)), 0) << "stopped";
  }
}

}  // namespace
