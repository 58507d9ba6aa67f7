#pragma once

#include "serverlink/kerberos/gssfunctions.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The server's side of one Kerberos sign-in, with the service keys of the
// keytab that KRB5_KTNAME names (any service principal in it). The user is the
// client principal of the ticket, never a name the client states.
//
//   Accept:  the client's first token (AP-REQ) gives the reply (AP-REP) that
//            proves the server to the client;
//   Confirm: the client's second token, its seal over that reply, shows that
//            the client checked the reply and holds the same session key.
class KerberosAcceptor {
 public:
  explicit KerberosAcceptor(const GssFunctions& funcs = GssFunctions::System());
  ~KerberosAcceptor();
  KerberosAcceptor(const KerberosAcceptor&) = delete;
  KerberosAcceptor& operator=(const KerberosAcceptor&) = delete;

  // False with the error text for a ticket that the keytab cannot read, a
  // second call, or a client that did not ask for mutual authentication.
  bool Accept(std::span<const std::uint8_t> token, std::vector<std::uint8_t>& reply, std::string& error);

  // False unless Accept succeeded and the token is the seal over its reply.
  bool Confirm(std::span<const std::uint8_t> token, std::string& error);

  // "user@REALM" of the ticket, once Accept succeeded; empty before.
  const std::string& clientPrincipal() const { return principal_; }

 private:
  const GssFunctions& funcs_;
  gss_cred_id_t cred_ = GSS_C_NO_CREDENTIAL;
  gss_ctx_id_t ctx_ = GSS_C_NO_CONTEXT;
  std::vector<std::uint8_t> reply_;
  std::string principal_;
};
