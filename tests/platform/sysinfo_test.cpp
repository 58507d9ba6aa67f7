/*
 * Kernel facts, dotted addresses, the interface address table and host lookups are checked against
 * /proc, the loopback interface and fixed examples. Loopback serves as the known answer because
 * its address and name are the same across Linux machines. One case swaps the address table for a
 * made-up one to show how an interface is chosen from its rows.
 */
#include "platform/sysinfo.h"

#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>

#include <net/if.h>

namespace {

using platform::Ipv4;

// A file that cannot be opened gives an empty text. Trimming removes the newline that ends these
// /proc entries, which the facts compared with it do not carry.
std::string procText(const char* path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().trimmed().toStdString();
}

TEST(SysInfo, ReleaseNumbers) {
  struct Case {
    const char* release;
    int major, minor, patch;
  };
  // Reading stops at the first part that is not a number and the rest stay 0: "6.x.3" gives 6, 0,
  // 0, and the 3 is not taken as the patch. A first number too large for an int, as in
  // "99999999999.2", also leaves all three at 0.
  const Case cases[] = {
      {"6.1.0-18-amd64", 6, 1, 0},
      {"5.15.133.1-microsoft-standard-WSL2", 5, 15, 133},
      {"3.10.0-1160.el7.x86_64", 3, 10, 0},
      {"6.8", 6, 8, 0},
      {"6", 6, 0, 0},
      {"6.x.3", 6, 0, 0},
      {"", 0, 0, 0},
      {"abc", 0, 0, 0},
      {"-1.2", 0, 0, 0},
      {"99999999999.2", 0, 0, 0},
  };
  for (const Case& c : cases) {
    platform::ReleaseNumbers n = platform::parseRelease(c.release);
    EXPECT_EQ(n.major, c.major) << c.release;
    EXPECT_EQ(n.minor, c.minor) << c.release;
    EXPECT_EQ(n.patch, c.patch) << c.release;
  }
}

TEST(SysInfo, OsFactsAgreeWithTheKernel) {
  platform::OsFacts facts = platform::osFacts();
  EXPECT_EQ(facts.system, procText("/proc/sys/kernel/ostype"));
  EXPECT_EQ(facts.release, procText("/proc/sys/kernel/osrelease"));
  EXPECT_FALSE(facts.machine.empty());
  EXPECT_GT(facts.numbers.major, 0);
}

TEST(SysInfo, DottedForm) {
  EXPECT_EQ(platform::toDotted(Ipv4{10, 0, 200, 255}), "10.0.200.255");
  EXPECT_EQ(platform::parseDotted("192.0.2.17"), (Ipv4{192, 0, 2, 17}));
  for (const char* bad : {"", "10.0.0", "256.1.1.1", "1.2.3.4.5", "10..0.1", "localhost", " 1.2.3.4"})
    EXPECT_EQ(platform::parseDotted(bad), std::nullopt) << bad;
  // The explicit length of 12 keeps the zero byte and "junk" in the string. A parser that stopped
  // at the zero byte would accept 1.2.3.4.
  EXPECT_EQ(platform::parseDotted(std::string("1.2.3.4\0junk", 12)), std::nullopt);
}

TEST(SysInfo, AddressTableHoldsLoopback) {
  platform::AddressTableRead read = platform::readAddressTable();
  ASSERT_EQ(read.fault, platform::AddressTableRead::Fault::None) << read.code;
  // The index is asked of the system, since the number of "lo" is not fixed.
  const platform::AddressRow loopback{Ipv4{127, 0, 0, 1}, if_nametoindex("lo"), Ipv4{255, 0, 0, 0}};
  EXPECT_NE(std::find(read.rows.begin(), read.rows.end(), loopback), read.rows.end());
}

// A label longer than 63 characters cannot be put in a query, so the resolver
// fails at once without sending anything.
const std::string kUnresolvable = std::string(64, 'a') + ".invalid";

TEST(SysInfo, LookupHost) {
  const std::vector<Ipv4> localhost = platform::lookupHost("localhost");
  EXPECT_NE(std::find(localhost.begin(), localhost.end(), Ipv4{127, 0, 0, 1}), localhost.end());
  EXPECT_EQ(platform::lookupHost("127.0.0.2"), (std::vector<Ipv4>{{127, 0, 0, 2}}));
  EXPECT_TRUE(platform::lookupHost(kUnresolvable).empty());
  EXPECT_TRUE(platform::lookupHost("").empty());
  // Length 11 covers "localhost", the zero byte and "x"; cut at the zero byte, it would resolve as
  // localhost.
  EXPECT_TRUE(platform::lookupHost(std::string("localhost\0x", 11)).empty());
}

TEST(SysInfo, BestLocalAddressTowardsLoopback) {
  EXPECT_EQ(platform::bestLocalAddress(Ipv4{127, 0, 0, 1}), (Ipv4{127, 0, 0, 1}));
  EXPECT_EQ(platform::bestInterfaceIndex(Ipv4{127, 0, 0, 1}), if_nametoindex("lo"));
}

TEST(SysInfo, BestInterfaceIsTheOneHoldingTheLocalAddress) {
  platform::AddressTableRead fake;
  fake.rows = {{Ipv4{192, 0, 2, 9}, 7, Ipv4{255, 255, 255, 0}},
               {Ipv4{127, 0, 0, 1}, 42, Ipv4{255, 0, 0, 0}}};
  // The lambda holds fake by reference, so the later pop_back changes what the next call sees
  // without setting the source again.
  platform::setAddressTableSource([&] { return fake; });
  // The loopback address stands in the second row, so 42 shows that the row was matched by address
  // and not just taken first.
  EXPECT_EQ(platform::bestInterfaceIndex(Ipv4{127, 0, 0, 1}), 42u);
  fake.rows.pop_back();
  EXPECT_EQ(platform::bestInterfaceIndex(Ipv4{127, 0, 0, 1}), std::nullopt);
  // The source stays set beyond this test while fake is a local, so it has to be taken out before
  // fake is destroyed.
  platform::setAddressTableSource({});
}

}  // namespace
