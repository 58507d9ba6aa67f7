#pragma once

#include "serverlink/kerberos/securitystatus.h"

#include <gssapi/gssapi.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The GSSAPI calls of Kerberos sign-in, as one table. The client component and
// the acceptor call the library only through it, so a test can stand in for a
// single call (a library without Kerberos, a step that misbehaves).
struct GssFunctions {
  decltype(&gss_indicate_mechs) indicate_mechs;
  decltype(&gss_release_oid_set) release_oid_set;
  decltype(&gss_acquire_cred) acquire_cred;
  decltype(&gss_inquire_cred) inquire_cred;
  decltype(&gss_release_cred) release_cred;
  decltype(&gss_import_name) import_name;
  decltype(&gss_display_name) display_name;
  decltype(&gss_release_name) release_name;
  decltype(&gss_init_sec_context) init_sec_context;
  decltype(&gss_accept_sec_context) accept_sec_context;
  decltype(&gss_delete_sec_context) delete_sec_context;
  decltype(&gss_get_mic) get_mic;
  decltype(&gss_verify_mic) verify_mic;
  decltype(&gss_display_status) display_status;
  decltype(&gss_release_buffer) release_buffer;

  // The linked MIT library.
  static const GssFunctions& System();
};

// The Kerberos 5 mechanism.
gss_OID KerberosMechanism();

// The library's words for a status: the routine error's text, then the
// Kerberos text of the minor code. A bare failure gives the minor text alone,
// since the routine text only says to look there.
std::string GssStatusText(const GssFunctions& funcs, OM_uint32 major, OM_uint32 minor);

// "Error in " + call + "() (" + status name + "): " + detail: the log form of a
// failed step, named with the security status it stands for.
std::string SecurityError(const char* call, SecurityStatus status, const std::string& detail);

// SecurityError of a failed library call, with the library's words as detail.
std::string GssFailure(const GssFunctions& funcs, const char* call, OM_uint32 major, OM_uint32 minor);

// A buffer that the library filled, released through the same table.
class GssBuffer {
 public:
  explicit GssBuffer(const GssFunctions& funcs) : funcs_(funcs) {}
  ~GssBuffer();
  GssBuffer(const GssBuffer&) = delete;
  GssBuffer& operator=(const GssBuffer&) = delete;

  std::vector<std::uint8_t> bytes() const;
  std::string text() const;

  gss_buffer_desc desc{0, nullptr};

 private:
  const GssFunctions& funcs_;
};

// A name that the library made, released through the same table.
class GssName {
 public:
  explicit GssName(const GssFunctions& funcs) : funcs_(funcs) {}
  ~GssName();
  GssName(const GssName&) = delete;
  GssName& operator=(const GssName&) = delete;

  gss_name_t name = GSS_C_NO_NAME;

 private:
  const GssFunctions& funcs_;
};

// A caller's bytes as the library's input buffer; the library only reads it.
gss_buffer_desc GssInput(std::span<const std::uint8_t> bytes);
