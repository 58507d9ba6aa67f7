#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What the programs ask of the operating system and the network stack: the
// system's name and version, the local IPv4 addresses, host lookup and the
// local address towards a peer. The only place these calls are made.
namespace platform {

struct ReleaseNumbers {
  int major = 0;
  int minor = 0;
  int patch = 0;
};

// The leading numbers of a kernel release: "6.1.0-18-amd64" gives 6, 1, 0. A
// number that is missing or unreadable is 0.
ReleaseNumbers parseRelease(const std::string& release);

struct OsFacts {
  std::string system;   // "Linux"
  std::string release;  // "6.1.0-18-amd64"
  std::string version;  // "#1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1 (2024-02-01)"
  std::string machine;  // "x86_64"
  ReleaseNumbers numbers;
};

// From uname; all empty and zero in the unlikely case that it fails.
OsFacts osFacts();

// An IPv4 address in the order it is written: 127.0.0.1 is {127, 0, 0, 1}.
using Ipv4 = std::array<std::uint8_t, 4>;

std::string toDotted(const Ipv4& address);
// Strict dotted-quad form only; no names, no shortened forms.
std::optional<Ipv4> parseDotted(const std::string& text);

struct AddressRow {
  Ipv4 address{};
  std::uint32_t interfaceIndex = 0;
  Ipv4 mask{};
  bool operator==(const AddressRow&) const = default;
};

struct AddressTableRead {
  enum class Fault {
    None,
    Listing,  // the interfaces could not be listed
    Row,      // a listed interface could not be read (it went away meanwhile)
  };
  Fault fault = Fault::None;
  int code = 0;  // errno of the call that failed
  std::vector<AddressRow> rows;  // in the system's order, one per local address
};

// The machine's IPv4 addresses with their interface index and mask.
AddressTableRead readAddressTable();

// Tests replace the table; an empty function restores the system's.
void setAddressTableSource(std::function<AddressTableRead()> source);

// Every IPv4 address of a name, in the resolver's order; empty when it does not
// resolve. Blocks for as long as the resolver takes.
std::vector<Ipv4> lookupHost(const std::string& name);

// The local address the system would send from towards `target` (no packet is
// sent); nothing when there is no route.
std::optional<Ipv4> bestLocalAddress(const Ipv4& target);

// The index of the interface that holds that local address.
std::optional<std::uint32_t> bestInterfaceIndex(const Ipv4& target);

}  // namespace platform
