#pragma once

// The built-in addresses of a deployment: defaults of the media client's
// settings and the fallbacks of its server list. One place, so a deployment
// changes them here and nowhere else.
namespace builtins {

inline constexpr const char* ServerAddress = "192.168.10.10";   // wspIPadrsTalk, DefaultServerList
inline constexpr const char* FallbackServers[4] = {               // an empty SL1..SL4
    "192.168.10.11", "192.168.10.12", "192.168.10.13", "192.168.10.14"};
inline constexpr const char* ProxyAddress = "192.168.10.1";     // PROXY_ADDR
inline constexpr const char* GatewayAddress = "192.168.10.254";  // DefaultGateWayList
inline constexpr const char* PhoneGateway = "203.0.113.20";      // GWAC, GWEC
inline constexpr const char* HelpPath = "http://www.quorvane.it/download_manuali.html";
inline constexpr const char* HelpPath1 = "http://www.quorvane.com/download_manuali.html";
inline constexpr const char* VorlanetUrl = "http://vorlanet.quorvane.com/Tamboro/Tamboro.ashx?chan=1&resp=A";
inline constexpr const char* KelmoraUrl = "http://kelmora.quorvane.com/Quiz";

}  // namespace builtins
