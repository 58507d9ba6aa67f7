/*
 * Translates the outcome of a GSSAPI call into a Windows-style security status and gives that
 * status a name for the log. A major and minor code pair goes through SecurityStatusOfGss, which
 * consults the Kerberos minor code only when the major code is a bare failure. The resulting
 * status can then go to SEC_SUCCESS, which sorts it into success or failure and looks up its name.
 * Each failure status the translation returns has a row in the name table, so a new mapping needs
 * a row there too. Nothing here changes shared state.
 */
#include "serverlink/kerberos/securitystatus.h"

#include <gssapi/gssapi.h>
#include <gssapi/gssapi_krb5.h>

#include <array>
#include <utility>

namespace {

using NamedStatus = std::pair<SecurityStatus, const char*>;

// The four statuses that SEC_SUCCESS accepts have no row, since they return before the lookup. The
// SEC_I_ codes listed here therefore count as failures despite their informational prefix. The
// array size is deduced from the rows.
const std::array kFailureNames{
    NamedStatus{SEC_I_LOCAL_LOGON, "SEC_I_LOCAL_LOGON"},
    NamedStatus{SEC_I_INCOMPLETE_CREDENTIALS, "SEC_I_INCOMPLETE_CREDENTIALS"},
    NamedStatus{SEC_I_RENEGOTIATE, "SEC_I_RENEGOTIATE"},
    NamedStatus{SEC_I_NO_LSA_CONTEXT, "SEC_I_NO_LSA_CONTEXT"},
    NamedStatus{SEC_E_INSUFFICIENT_MEMORY, "SEC_E_INSUFFICIENT_MEMORY"},
    NamedStatus{SEC_E_INVALID_HANDLE, "SEC_E_INVALID_HANDLE"},
    NamedStatus{SEC_E_UNSUPPORTED_FUNCTION, "SEC_E_UNSUPPORTED_FUNCTION"},
    NamedStatus{SEC_E_TARGET_UNKNOWN, "SEC_E_TARGET_UNKNOWN"},
    NamedStatus{SEC_E_INTERNAL_ERROR, "SEC_E_INTERNAL_ERROR"},
    NamedStatus{SEC_E_SECPKG_NOT_FOUND, "SEC_E_SECPKG_NOT_FOUND"},
    NamedStatus{SEC_E_NOT_OWNER, "SEC_E_NOT_OWNER"},
    NamedStatus{SEC_E_CANNOT_INSTALL, "SEC_E_CANNOT_INSTALL"},
    NamedStatus{SEC_E_INVALID_TOKEN, "SEC_E_INVALID_TOKEN"},
    NamedStatus{SEC_E_CANNOT_PACK, "SEC_E_CANNOT_PACK"},
    NamedStatus{SEC_E_QOP_NOT_SUPPORTED, "SEC_E_QOP_NOT_SUPPORTED"},
    NamedStatus{SEC_E_NO_IMPERSONATION, "SEC_E_NO_IMPERSONATION"},
    NamedStatus{SEC_E_LOGON_DENIED, "SEC_E_LOGON_DENIED"},
    NamedStatus{SEC_E_UNKNOWN_CREDENTIALS, "SEC_E_UNKNOWN_CREDENTIALS"},
    NamedStatus{SEC_E_NO_CREDENTIALS, "SEC_E_NO_CREDENTIALS"},
    NamedStatus{SEC_E_MESSAGE_ALTERED, "SEC_E_MESSAGE_ALTERED"},
    NamedStatus{SEC_E_OUT_OF_SEQUENCE, "SEC_E_OUT_OF_SEQUENCE"},
    NamedStatus{SEC_E_NO_AUTHENTICATING_AUTHORITY, "SEC_E_NO_AUTHENTICATING_AUTHORITY"},
    NamedStatus{SEC_E_BAD_PKGID, "SEC_E_BAD_PKGID"},
    NamedStatus{SEC_E_CONTEXT_EXPIRED, "SEC_E_CONTEXT_EXPIRED"},
    NamedStatus{SEC_E_INCOMPLETE_MESSAGE, "SEC_E_INCOMPLETE_MESSAGE"},
    NamedStatus{SEC_E_INCOMPLETE_CREDENTIALS, "SEC_E_INCOMPLETE_CREDENTIALS"},
    NamedStatus{SEC_E_BUFFER_TOO_SMALL, "SEC_E_BUFFER_TOO_SMALL"},
    NamedStatus{SEC_E_WRONG_PRINCIPAL, "SEC_E_WRONG_PRINCIPAL"},
    NamedStatus{SEC_E_TIME_SKEW, "SEC_E_TIME_SKEW"},
    NamedStatus{SEC_E_UNTRUSTED_ROOT, "SEC_E_UNTRUSTED_ROOT"},
    NamedStatus{SEC_E_ILLEGAL_MESSAGE, "SEC_E_ILLEGAL_MESSAGE"},
    NamedStatus{SEC_E_CERT_UNKNOWN, "SEC_E_CERT_UNKNOWN"},
    NamedStatus{SEC_E_CERT_EXPIRED, "SEC_E_CERT_EXPIRED"},
    NamedStatus{SEC_E_ENCRYPT_FAILURE, "SEC_E_ENCRYPT_FAILURE"},
    NamedStatus{SEC_E_DECRYPT_FAILURE, "SEC_E_DECRYPT_FAILURE"},
    NamedStatus{SEC_E_ALGORITHM_MISMATCH, "SEC_E_ALGORITHM_MISMATCH"},
    NamedStatus{SEC_E_SECURITY_QOS_FAILED, "SEC_E_SECURITY_QOS_FAILED"},
};

// A bare GSS_S_FAILURE says nothing by itself; the Kerberos error behind it
// tells a wrong service name from a missing ticket or an unreachable KDC.
SecurityStatus StatusOfKerberosError(std::uint32_t minor) {
  // Kerberos library codes are negative, while GSSAPI hands the minor code over unsigned. The cast
  // restores the sign so that the labels match: 2529638919 becomes -1765328377, which is
  // KRB5KDC_ERR_S_PRINCIPAL_UNKNOWN.
  switch (static_cast<krb5_error_code>(minor)) {
    case KRB5KDC_ERR_S_PRINCIPAL_UNKNOWN:
      return SEC_E_TARGET_UNKNOWN;
    case KRB5_KDC_UNREACH:
    case KRB5_REALM_UNKNOWN:
      return SEC_E_NO_AUTHENTICATING_AUTHORITY;
    case KRB5KRB_AP_ERR_SKEW:
      return SEC_E_TIME_SKEW;
    // No cache file, no matching ticket in the cache and an expired ticket all come to the same
    // thing: there is no usable ticket to present.
    case KRB5_FCC_NOFILE:
    case KRB5_CC_NOTFOUND:
    case KRB5KRB_AP_ERR_TKT_EXPIRED:
      return SEC_E_NO_CREDENTIALS;
    case KRB5KRB_AP_ERR_BAD_INTEGRITY:
    case KRB5KRB_AP_ERR_MODIFIED:
      return SEC_E_MESSAGE_ALTERED;
    case KRB5_MUTUAL_FAILED:
      return SEC_E_SECURITY_QOS_FAILED;
    case KRB5KRB_AP_ERR_REPEAT:
      return SEC_E_OUT_OF_SEQUENCE;
    // Also taken for a minor code of 0, or one that another mechanism set.
    default:
      return SEC_E_INTERNAL_ERROR;
  }
}

}  // namespace

bool SEC_SUCCESS(SecurityStatus status, std::string& text) {
  // Cleared before the test so that a caller reusing the string doesn't keep the name of an
  // earlier failure.
  text.clear();
  if (status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED || status == SEC_I_COMPLETE_NEEDED ||
      status == SEC_I_COMPLETE_AND_CONTINUE)
    return true;
  // Stands unless a row matches, so a status such as 1 keeps this text, while 0x80090308 ends as
  // "SEC_E_INVALID_TOKEN".
  text = "ERROR UNDEFINED!!!";
  for (const auto& [value, name] : kFailureNames)
    if (value == status) text = name;
  return false;
}

SecurityStatus SecurityStatusOfGss(std::uint32_t major, std::uint32_t minor) {
  // The major code packs calling errors, a routine error and supplementary bits into one number.
  // The macro keeps only the routine part, so flags in the other parts can't stop a case from
  // matching.
  switch (GSS_ROUTINE_ERROR(major)) {
    case GSS_S_COMPLETE:
      // A routine part of zero isn't yet success, because a calling error sits in separate, higher
      // bits.
      if (GSS_CALLING_ERROR(major)) return SEC_E_INTERNAL_ERROR;
      // The continue flag is a supplementary bit: a major code of 1 has no error parts and gives
      // SEC_I_CONTINUE_NEEDED, and 0 gives SEC_E_OK.
      return (major & GSS_S_CONTINUE_NEEDED) ? SEC_I_CONTINUE_NEEDED : SEC_E_OK;
    case GSS_S_BAD_MECH:
      return SEC_E_SECPKG_NOT_FOUND;
    case GSS_S_BAD_NAME:
    case GSS_S_BAD_NAMETYPE:
      return SEC_E_TARGET_UNKNOWN;
    case GSS_S_BAD_SIG:
      return SEC_E_MESSAGE_ALTERED;
    case GSS_S_NO_CRED:
    case GSS_S_CREDENTIALS_EXPIRED:
      return SEC_E_NO_CREDENTIALS;
    case GSS_S_DEFECTIVE_CREDENTIAL:
      return SEC_E_UNKNOWN_CREDENTIALS;
    case GSS_S_NO_CONTEXT:
      return SEC_E_INVALID_HANDLE;
    case GSS_S_DEFECTIVE_TOKEN:
    case GSS_S_BAD_BINDINGS:
      return SEC_E_INVALID_TOKEN;
    case GSS_S_CONTEXT_EXPIRED:
      return SEC_E_CONTEXT_EXPIRED;
    case GSS_S_BAD_QOP:
      return SEC_E_QOP_NOT_SUPPORTED;
    case GSS_S_UNAUTHORIZED:
      return SEC_E_LOGON_DENIED;
    case GSS_S_UNAVAILABLE:
      return SEC_E_UNSUPPORTED_FUNCTION;
    case GSS_S_FAILURE:
      return StatusOfKerberosError(minor);
    default:
      return SEC_E_INTERNAL_ERROR;
  }
}
