/*
 * Runs the accepting half of a Kerberos sign-in as two calls on one object. Accept acquires the
 * service credential, feeds the client's token to the library, and stores the reply and the
 * client's principal once every check has passed. Confirm then verifies the client's seal over
 * that stored reply, using the context Accept left behind. Both handles live until the destructor,
 * so an object serves a single exchange.
 */
#include "serverlink/kerberos/kerberosacceptor.h"

namespace {

bool Fail(std::string& error, std::string text) {
  error = std::move(text);
  return false;
}

}  // namespace

KerberosAcceptor::KerberosAcceptor(const GssFunctions& funcs) : funcs_(funcs) {}

KerberosAcceptor::~KerberosAcceptor() {
  OM_uint32 minor = 0;
  if (ctx_ != GSS_C_NO_CONTEXT) funcs_.delete_sec_context(&minor, &ctx_, GSS_C_NO_BUFFER);
  if (cred_ != GSS_C_NO_CREDENTIAL) funcs_.release_cred(&minor, &cred_);
}

bool KerberosAcceptor::Accept(std::span<const std::uint8_t> token, std::vector<std::uint8_t>& reply,
                              std::string& error) {
  reply.clear();
  error.clear();
  // The handles are tested, not an earlier success: an Accept that failed after it acquired the
  // credential cannot be repeated on this object either.
  if (ctx_ != GSS_C_NO_CONTEXT || cred_ != GSS_C_NO_CREDENTIAL)
    return Fail(error, SecurityError("AcceptSecurityContext", SEC_E_OUT_OF_SEQUENCE, "the exchange has begun already"));

  OM_uint32 minor = 0;
  // Kerberos alone: a negotiation token of another mechanism is refused.
  gss_OID_set_desc kerberos{1, KerberosMechanism()};
  OM_uint32 major = funcs_.acquire_cred(&minor, GSS_C_NO_NAME, GSS_C_INDEFINITE, &kerberos, GSS_C_ACCEPT, &cred_,
                                        nullptr, nullptr);
  if (GSS_ERROR(major)) return Fail(error, GssFailure(funcs_, "AcquireCredentialsHandleA", major, minor));

  gss_buffer_desc input = GssInput(token);
  GssName client(funcs_);
  GssBuffer produced(funcs_);
  OM_uint32 flags = 0;
  major = funcs_.accept_sec_context(&minor, &ctx_, cred_, &input, GSS_C_NO_CHANNEL_BINDINGS, &client.name, nullptr,
                                    &produced.desc, &flags, nullptr, nullptr);
  if (GSS_ERROR(major)) return Fail(error, GssFailure(funcs_, "AcceptSecurityContext", major, minor));
  // The exchange has room for one reply only, so a context that is still incomplete counts as a
  // failure.
  if ((major & GSS_S_CONTINUE_NEEDED) != 0)
    return Fail(error, SecurityError("AcceptSecurityContext", SEC_E_INVALID_TOKEN, "the token asks for more steps"));
  // Without mutual authentication there would be no reply to send, and nothing for Confirm to
  // check the seal against.
  if ((flags & GSS_C_MUTUAL_FLAG) == 0 || produced.desc.length == 0)
    return Fail(error, SecurityError("AcceptSecurityContext", SEC_E_SECURITY_QOS_FAILED,
                               "the client did not ask for mutual authentication"));

  GssBuffer name(funcs_);
  major = funcs_.display_name(&minor, client.name, &name.desc, nullptr);
  if (GSS_ERROR(major)) return Fail(error, GssFailure(funcs_, "QueryContextAttributes", major, minor));
  // Set only after the last call that can fail, because Confirm takes a filled principal as the
  // sign that Accept succeeded.
  principal_ = name.text();
  // A copy stays here because the client's seal covers exactly these bytes.
  reply_ = produced.bytes();
  reply = reply_;
  return true;
}

bool KerberosAcceptor::Confirm(std::span<const std::uint8_t> token, std::string& error) {
  error.clear();
  if (principal_.empty())
    return Fail(error, SecurityError("VerifySignature", SEC_E_OUT_OF_SEQUENCE, "no ticket was accepted"));
  OM_uint32 minor = 0;
  gss_buffer_desc message = GssInput(reply_);
  gss_buffer_desc seal = GssInput(token);
  OM_uint32 major = funcs_.verify_mic(&minor, ctx_, &message, &seal, nullptr);
  if (GSS_ERROR(major)) return Fail(error, GssFailure(funcs_, "VerifySignature", major, minor));
  return true;
}
