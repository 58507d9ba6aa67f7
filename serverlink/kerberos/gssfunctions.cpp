/*
 * Binds the GSSAPI table to the linked library and turns its status codes into log text. A failed
 * call goes through GssFailure, which maps the two codes to one security status, collects the
 * library's messages for them and hands both to SecurityError. GssBuffer and GssName give back
 * through the same table what the library allocated, so results are copied out before they go out
 * of scope.
 */
#include "serverlink/kerberos/gssfunctions.h"

#include <gssapi/gssapi_krb5.h>

namespace {

void AppendMessages(const GssFunctions& funcs, OM_uint32 status, int type, std::string& out) {
  OM_uint32 context = 0;
  // One status can carry several messages; the library advances the context and sets it to zero
  // after the last. Each round has its own buffer, released before the next call, and a skipped
  // message still reaches the loop test.
  do {
    OM_uint32 minor = 0;
    GssBuffer message(funcs);
    if (GSS_ERROR(funcs.display_status(&minor, status, type, KerberosMechanism(), &context, &message.desc))) return;
    // The library hands out a mechanism's zero minor code as a code of its own,
    // which then reads "Success": no words worth adding.
    if (type == GSS_C_MECH_CODE && message.text() == "Success") continue;
    if (!out.empty()) out += "; ";
    out += message.text();
  } while (context != 0);
}

}  // namespace

const GssFunctions& GssFunctions::System() {
  // The entries are matched to the struct's fields by position, so both lists must keep the same
  // order.
  static const GssFunctions table{
      gss_indicate_mechs,     gss_release_oid_set,  gss_acquire_cred,   gss_inquire_cred,
      gss_release_cred,       gss_import_name,      gss_display_name,   gss_release_name,
      gss_init_sec_context,   gss_accept_sec_context, gss_delete_sec_context, gss_get_mic,
      gss_verify_mic,         gss_display_status,   gss_release_buffer,
  };
  return table;
}

gss_OID KerberosMechanism() { return gss_mech_krb5; }

std::string GssStatusText(const GssFunctions& funcs, OM_uint32 major, OM_uint32 minor) {
  std::string text;
  // A bare failure with a zero minor code still gets the routine text, since nothing else would be
  // reported.
  if (GSS_ROUTINE_ERROR(major) != GSS_S_FAILURE || minor == 0) AppendMessages(funcs, major, GSS_C_GSS_CODE, text);
  if (minor != 0) AppendMessages(funcs, minor, GSS_C_MECH_CODE, text);
  return text;
}

std::string SecurityError(const char* call, SecurityStatus status, const std::string& detail) {
  std::string name;
  SEC_SUCCESS(status, name);
  return std::string("Error in ") + call + "() (" + name + "): " + detail;
}

std::string GssFailure(const GssFunctions& funcs, const char* call, OM_uint32 major, OM_uint32 minor) {
  return SecurityError(call, SecurityStatusOfGss(major, minor), GssStatusText(funcs, major, minor));
}

GssBuffer::~GssBuffer() {
  OM_uint32 minor = 0;
  if (desc.value != nullptr) funcs_.release_buffer(&minor, &desc);
}

std::vector<std::uint8_t> GssBuffer::bytes() const {
  const auto* begin = static_cast<const std::uint8_t*>(desc.value);
  return begin ? std::vector<std::uint8_t>(begin, begin + desc.length) : std::vector<std::uint8_t>{};
}

std::string GssBuffer::text() const {
  return desc.value ? std::string(static_cast<const char*>(desc.value), desc.length) : std::string{};
}

GssName::~GssName() {
  OM_uint32 minor = 0;
  if (name != GSS_C_NO_NAME) funcs_.release_name(&minor, &name);
}

// The result points into the caller's bytes, which must outlive its use.
gss_buffer_desc GssInput(std::span<const std::uint8_t> bytes) {
  // The library's buffer type is not const-qualified; input buffers are only read.
  return gss_buffer_desc{bytes.size(), const_cast<std::uint8_t*>(bytes.data())};
}
