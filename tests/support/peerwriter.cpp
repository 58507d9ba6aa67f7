/*
 * Starts the writing process, then takes its first output line as partial.
 */
#include "support/peerwriter.h"

namespace testsupport {

PeerWriter::PeerWriter(const std::string& target)
    : peer(PLATFORM_PEER_PATH, {"write-partial", target}), partial(peer.readLine().value_or("")) {}

}  // namespace testsupport
