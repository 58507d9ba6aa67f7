/*
 * Wraps the system calls for kernel facts, IPv4 addresses, host lookup and routing, and turns
 * their results into plain values. Failures come back as empty results, or as a fault with errno
 * for the address table. bestInterfaceIndex() joins two of the parts: it asks bestLocalAddress()
 * for the source address and looks for that in readAddressTable(). The table comes from a
 * replaceable source, shared by all threads and guarded by sourceLock.
 */
#include "platform/sysinfo.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace platform {
namespace {

Ipv4 toIpv4(const in_addr& address) {
  Ipv4 out{};
  // in_addr holds network byte order, so a plain copy gives the bytes as written, 127 first for
  // 127.0.0.1.
  std::memcpy(out.data(), &address, out.size());
  return out;
}

Ipv4 toIpv4(const sockaddr* address) {
  return toIpv4(reinterpret_cast<const sockaddr_in*>(address)->sin_addr);
}

AddressTableRead systemAddressTable() {
  AddressTableRead read;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    read.fault = AddressTableRead::Fault::Listing;
    read.code = errno;
    return read;
  }
  for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    // ifa_addr is null for an interface without an address.
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
    // An extra address carries a label ("eth0:1"); the index is the interface's.
    std::string name = entry->ifa_name;
    // For "eth0:1" find gives 4 and the name becomes "eth0"; without a colon it gives npos and the
    // size stays.
    name.resize(std::min(name.size(), name.find(':')));
    unsigned index = if_nametoindex(name.c_str());
    if (index == 0) {
      // One unreadable row voids the whole table, so a partial list is not taken for a full one;
      // break still reaches freeifaddrs.
      read.fault = AddressTableRead::Fault::Row;
      read.code = errno;
      read.rows.clear();
      break;
    }
    AddressRow row;
    row.address = toIpv4(entry->ifa_addr);
    row.interfaceIndex = index;
    if (entry->ifa_netmask) row.mask = toIpv4(entry->ifa_netmask);
    read.rows.push_back(row);
  }
  freeifaddrs(list);
  return read;
}

std::mutex sourceLock;
std::function<AddressTableRead()>& tableSource() {
  static std::function<AddressTableRead()> source;
  return source;
}

}  // namespace

ReleaseNumbers parseRelease(const std::string& release) {
  int numbers[3] = {0, 0, 0};
  const char* at = release.data();
  const char* end = at + release.size();
  for (int& number : numbers) {
    // The digit test also turns away a minus sign, which from_chars would accept.
    if (at == end || !std::isdigit(static_cast<unsigned char>(*at))) break;
    auto [next, error] = std::from_chars(at, end, number);
    if (error != std::errc()) {
      number = 0;
      break;
    }
    at = next;
    // "6.1.0-18-amd64" ends here at '-' after the third number; "6.1-rc2" ends after the second
    // and leaves the third 0.
    if (at == end || *at != '.') break;
    ++at;
  }
  return {numbers[0], numbers[1], numbers[2]};
}

OsFacts osFacts() {
  utsname names{};
  if (uname(&names) != 0) return {};
  OsFacts facts{names.sysname, names.release, names.version, names.machine, {}};
  facts.numbers = parseRelease(facts.release);
  return facts;
}

std::string toDotted(const Ipv4& address) {
  return std::to_string(address[0]) + "." + std::to_string(address[1]) + "." +
         std::to_string(address[2]) + "." + std::to_string(address[3]);
}

std::optional<Ipv4> parseDotted(const std::string& text) {
  in_addr address{};
  // c_str() ends at the first NUL, so text with one inside would otherwise be judged by its
  // beginning.
  if (text.find('\0') != std::string::npos || inet_pton(AF_INET, text.c_str(), &address) != 1)
    return std::nullopt;
  return toIpv4(address);
}

AddressTableRead readAddressTable() {
  std::function<AddressTableRead()> source;
  {
    std::lock_guard<std::mutex> guard(sourceLock);
    // Copied under the lock and called outside it, so a slow source holds nobody up and may call
    // setAddressTableSource itself.
    source = tableSource();
  }
  return source ? source() : systemAddressTable();
}

void setAddressTableSource(std::function<AddressTableRead()> source) {
  std::lock_guard<std::mutex> guard(sourceLock);
  tableSource() = std::move(source);
}

std::vector<Ipv4> lookupHost(const std::string& name) {
  // An embedded NUL would quietly look up a shorter name.
  if (name.empty() || name.find('\0') != std::string::npos) return {};
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;  // one answer per address, not one per socket type
  addrinfo* answers = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &answers) != 0) return {};
  std::vector<Ipv4> addresses;
  for (addrinfo* answer = answers; answer; answer = answer->ai_next)
    if (answer->ai_family == AF_INET && answer->ai_addr) addresses.push_back(toIpv4(answer->ai_addr));
  freeaddrinfo(answers);
  return addresses;
}

std::optional<Ipv4> bestLocalAddress(const Ipv4& target) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  // Connecting a datagram socket only picks the route and the source address.
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(9);
  std::memcpy(&peer.sin_addr, target.data(), target.size());
  sockaddr_in local{};
  socklen_t length = sizeof local;
  bool found = connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0 &&
               getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0;
  close(fd);
  if (!found) return std::nullopt;
  return toIpv4(local.sin_addr);
}

std::optional<std::uint32_t> bestInterfaceIndex(const Ipv4& target) {
  std::optional<Ipv4> local = bestLocalAddress(target);
  if (!local) return std::nullopt;
  // The loop keeps the returned table alive while it runs. The system reader leaves no rows on a
  // fault, which ends in nullopt here.
  for (const AddressRow& row : readAddressTable().rows)
    if (row.address == *local) return row.interfaceIndex;
  return std::nullopt;
}

}  // namespace platform
