#pragma once

namespace configuratortest {

// The device windows' fixed loopback ports, 10100 to 10400, are the
// machine's, not the test run's: another run on the same machine (another
// build, another clone) would take them from under a test. A test that uses
// them holds this lock for its lifetime; the next one, in any process, waits.
// The lock goes with its process, however that ends.
class MediaPortsLock {
 public:
  MediaPortsLock();
  ~MediaPortsLock();
  MediaPortsLock(const MediaPortsLock&) = delete;
  MediaPortsLock& operator=(const MediaPortsLock&) = delete;

 private:
  int fd_;
};

}  // namespace configuratortest
