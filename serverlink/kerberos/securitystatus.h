#pragma once

#include <cstdint>
#include <string>

// Security status codes with the values of the Windows SDK. The sign-in log
// names every outcome with them, whichever security library produced it, so
// the logs of every agent read alike.
using SecurityStatus = std::uint32_t;

inline constexpr SecurityStatus SEC_E_OK = 0x00000000;
inline constexpr SecurityStatus SEC_I_CONTINUE_NEEDED = 0x00090312;
inline constexpr SecurityStatus SEC_I_COMPLETE_NEEDED = 0x00090313;
inline constexpr SecurityStatus SEC_I_COMPLETE_AND_CONTINUE = 0x00090314;
inline constexpr SecurityStatus SEC_I_LOCAL_LOGON = 0x00090315;
inline constexpr SecurityStatus SEC_I_INCOMPLETE_CREDENTIALS = 0x00090320;
inline constexpr SecurityStatus SEC_I_RENEGOTIATE = 0x00090321;
inline constexpr SecurityStatus SEC_I_NO_LSA_CONTEXT = 0x00090323;
inline constexpr SecurityStatus SEC_E_INSUFFICIENT_MEMORY = 0x80090300;
inline constexpr SecurityStatus SEC_E_INVALID_HANDLE = 0x80090301;
inline constexpr SecurityStatus SEC_E_UNSUPPORTED_FUNCTION = 0x80090302;
inline constexpr SecurityStatus SEC_E_TARGET_UNKNOWN = 0x80090303;
inline constexpr SecurityStatus SEC_E_INTERNAL_ERROR = 0x80090304;
inline constexpr SecurityStatus SEC_E_SECPKG_NOT_FOUND = 0x80090305;
inline constexpr SecurityStatus SEC_E_NOT_OWNER = 0x80090306;
inline constexpr SecurityStatus SEC_E_CANNOT_INSTALL = 0x80090307;
inline constexpr SecurityStatus SEC_E_INVALID_TOKEN = 0x80090308;
inline constexpr SecurityStatus SEC_E_CANNOT_PACK = 0x80090309;
inline constexpr SecurityStatus SEC_E_QOP_NOT_SUPPORTED = 0x8009030A;
inline constexpr SecurityStatus SEC_E_NO_IMPERSONATION = 0x8009030B;
inline constexpr SecurityStatus SEC_E_LOGON_DENIED = 0x8009030C;
inline constexpr SecurityStatus SEC_E_UNKNOWN_CREDENTIALS = 0x8009030D;
inline constexpr SecurityStatus SEC_E_NO_CREDENTIALS = 0x8009030E;
inline constexpr SecurityStatus SEC_E_MESSAGE_ALTERED = 0x8009030F;
inline constexpr SecurityStatus SEC_E_OUT_OF_SEQUENCE = 0x80090310;
inline constexpr SecurityStatus SEC_E_NO_AUTHENTICATING_AUTHORITY = 0x80090311;
inline constexpr SecurityStatus SEC_E_BAD_PKGID = 0x80090316;
inline constexpr SecurityStatus SEC_E_CONTEXT_EXPIRED = 0x80090317;
inline constexpr SecurityStatus SEC_E_INCOMPLETE_MESSAGE = 0x80090318;
inline constexpr SecurityStatus SEC_E_INCOMPLETE_CREDENTIALS = 0x80090320;
inline constexpr SecurityStatus SEC_E_BUFFER_TOO_SMALL = 0x80090321;
inline constexpr SecurityStatus SEC_E_WRONG_PRINCIPAL = 0x80090322;
inline constexpr SecurityStatus SEC_E_TIME_SKEW = 0x80090324;
inline constexpr SecurityStatus SEC_E_UNTRUSTED_ROOT = 0x80090325;
inline constexpr SecurityStatus SEC_E_ILLEGAL_MESSAGE = 0x80090326;
inline constexpr SecurityStatus SEC_E_CERT_UNKNOWN = 0x80090327;
inline constexpr SecurityStatus SEC_E_CERT_EXPIRED = 0x80090328;
inline constexpr SecurityStatus SEC_E_ENCRYPT_FAILURE = 0x80090329;
inline constexpr SecurityStatus SEC_E_DECRYPT_FAILURE = 0x80090330;
inline constexpr SecurityStatus SEC_E_ALGORITHM_MISMATCH = 0x80090331;
inline constexpr SecurityStatus SEC_E_SECURITY_QOS_FAILED = 0x80090332;

// True with an empty text for SEC_E_OK and the three statuses that ask for more
// steps or completion; otherwise false with the status's name, or
// "ERROR UNDEFINED!!!" for a status without one.
bool SEC_SUCCESS(SecurityStatus status, std::string& text);

// The status that names a GSSAPI outcome: its routine error, or for a bare
// failure the Kerberos error that the minor code carries.
SecurityStatus SecurityStatusOfGss(std::uint32_t major, std::uint32_t minor);
