#pragma once

#include "serverlink/kerberos/gssfunctions.h"
#include "serverlink/kerberos/securitystatus.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// The client's state of one Kerberos exchange.
struct TAuthSeq {
  bool _fNewConversation = true;  // the next step starts a new exchange
  gss_cred_id_t _hcred = GSS_C_NO_CREDENTIAL;
  bool _fHaveCredHandle = false;
  bool _fHaveCtxtHandle = false;
  gss_ctx_id_t _hctxt = GSS_C_NO_CONTEXT;
};

// Kerberos sign-in of a session, over MIT GSSAPI with the user's default
// credentials cache (KRB5CCNAME). The session owns one component per sign-in
// and drives it: InitPackage once, then GenClientContext for every step.
//
// The exchange with the server:
//   1. no input: the ticket for the service (AP-REQ), more steps follow;
//   2. the server's answer (AP-REP): mutual authentication is always asked for,
//      so this step checks that the server holds the service key; an answer
//      that does not prove it fails the step. The out token is then the seal
//      (MIC) of the checked context over the server's answer, which shows the
//      server that the client accepted it (KerberosAcceptor::Confirm).
//
// The target name (the setting "kerbname") is a service principal when it has
// a "/" ("kove/host.example.com", with "@REALM" or in the default realm, as the
// service principal names of a Windows domain are written), else a host-based
// service name ("kove@host.example.com").
//
// Results are those of the sign-in log: false with the error text of the step
// that failed; failed calls name the security status they stand for, followed
// by the library's own words.
class TKerberosComp {
 public:
  // The largest token either side sends: the Kerberos package's limit of a
  // Windows domain, so agents and servers refuse the same lengths.
  static constexpr std::uint32_t kKerberosMaxToken = 48000;

  explicit TKerberosComp(const GssFunctions& library = GssFunctions::System());
  ~TKerberosComp();
  TKerberosComp(const TKerberosComp&) = delete;
  TKerberosComp& operator=(const TKerberosComp&) = delete;

  // Set-up: the user name is the principal of the default credentials cache
  // without its realm, else the login name. False when the component is set up
  // already or the library offers no Kerberos.
  bool InitPackage(std::string& userName, std::string& error);

  // One client step towards the target; `in` is empty for the first step. The
  // out token is empty unless the result is true.
  bool GenClientContext(const std::string& targetName, std::span<const std::uint8_t> in,
                        std::vector<std::uint8_t>& out, std::string& error);

  std::uint32_t cbMaxMessage() const { return cbMaxMessage_; }

 private:
  static void ResetpAS(TAuthSeq* seq);
  void ReleaseHandles();

  const GssFunctions& library_;
  const GssFunctions* funcs = nullptr;  // the library, once it is known to offer Kerberos
  gss_OID packageHandle = GSS_C_NO_OID;  // its Kerberos mechanism
  OM_uint32 attrib = 0;                  // the requirements of each step; the context's after the last
  std::unique_ptr<TAuthSeq> pAS;
  std::uint32_t cbMaxMessage_ = 0;
};

// Base64 text of the bytes.
std::string PbyteToString(std::span<const std::uint8_t> bytes);

// Decodes the Base64 text into the start of the caller's buffer, which is sized
// from the token length the peer announced; the rest of the buffer stays as it
// was. Raises foundation::Error with B64Decode's text for a malformed text, and
// "Kerberos token longer than its length (" + decoded + " > " + buffer + ")" for
// a token that does not fit, writing nothing.
void StringToPbyte(std::span<std::uint8_t> buffer, const std::string& text);
