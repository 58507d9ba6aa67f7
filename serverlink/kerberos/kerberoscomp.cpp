/*
 * Drives the client half of a Kerberos sign-in. InitPackage finds a user name, checks that the
 * library offers Kerberos and only then fills the members that GenClientContext requires. Each
 * GenClientContext call advances the context held in pAS and yields one token for the server:
 * first the library's own, and at the end a seal over the server's answer if the library has no
 * more to send. The flags in TAuthSeq record which handles are held, so that a restart or the
 * destructor releases just those. Two helpers carry tokens as Base64 text.
 */
#include "serverlink/kerberos/kerberoscomp.h"

#include "foundation/base64.h"
#include "foundation/error.h"

#include <gssapi/gssapi_krb5.h>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

// Mutual authentication: the server must prove that it holds the service key.
constexpr OM_uint32 kRequiredFlags = GSS_C_MUTUAL_FLAG;

bool Fail(std::string& error, std::string text) {
  error = std::move(text);
  return false;
}

bool SameOid(gss_OID a, gss_OID b) {
  // Contents are compared because the library's list may hold its own copy of an identifier at
  // another address. The length test comes first, so memcmp stays inside both.
  return a->length == b->length && std::memcmp(a->elements, b->elements, a->length) == 0;
}

gss_OID_set_desc KerberosOnly() { return gss_OID_set_desc{1, KerberosMechanism()}; }

// "alice" of "alice@REALM"; an "@" inside a name component comes escaped.
std::string WithoutRealm(const std::string& principal) {
  // Searches from the right for an "@" without a backslash before it. For "a\@b" the hit at 2 is
  // escaped, the search goes on from 0 and finds none, so the name stays whole. A hit at 1 ends
  // the search, since at - 2 would wrap round.
  std::size_t at = principal.rfind('@');
  while (at != std::string::npos && at > 0 && principal[at - 1] == '\\')
    at = at > 1 ? principal.rfind('@', at - 2) : std::string::npos;
  return at == std::string::npos ? principal : principal.substr(0, at);
}

// The user whose ticket a sign-in would present; empty without a usable cache.
std::string CachePrincipalUser(const GssFunctions& library) {
  OM_uint32 minor = 0;
  gss_OID_set_desc kerberos = KerberosOnly();
  gss_cred_id_t cred = GSS_C_NO_CREDENTIAL;
  if (GSS_ERROR(library.acquire_cred(&minor, GSS_C_NO_NAME, GSS_C_INDEFINITE, &kerberos, GSS_C_INITIATE, &cred,
                                     nullptr, nullptr)))
    return {};
  std::string user;
  GssName name(library);
  if (!GSS_ERROR(library.inquire_cred(&minor, cred, &name.name, nullptr, nullptr, nullptr))) {
    GssBuffer text(library);
    if (!GSS_ERROR(library.display_name(&minor, name.name, &text.desc, nullptr))) user = WithoutRealm(text.text());
  }
  // The credential has no owning wrapper as the name and text have, so every path after a
  // successful acquire must come through here.
  library.release_cred(&minor, &cred);
  return user;
}

// True does not promise a name: a user id without a password entry is no error to getpwuid_r, so
// userName stays empty and InitPackage reports it.
bool LoginName(std::string& userName, std::string& error) {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system states no limit; 16384 bytes are used then.
  std::vector<char> storage(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (int rc = getpwuid_r(geteuid(), &entry, storage.data(), storage.size(), &found); rc != 0)
    return Fail(error, std::string("Error in GetUserName() (") + std::strerror(rc) + ")");
  // The entry's strings lie in storage, so the name is copied out before that goes away.
  if (found != nullptr && found->pw_name != nullptr) userName = found->pw_name;
  return true;
}

// The library's Kerberos mechanism, or the error text when it has none.
gss_OID FindKerberos(const GssFunctions& library, std::string& error) {
  OM_uint32 minor = 0;
  gss_OID_set mechanisms = GSS_C_NO_OID_SET;
  OM_uint32 major = library.indicate_mechs(&minor, &mechanisms);
  SecurityStatus status = SecurityStatusOfGss(major, minor);
  gss_OID found = GSS_C_NO_OID;
  if (!GSS_ERROR(major)) {
    // The list was read, so from here a failure means that Kerberos is not in it; otherwise the
    // status of the failed call is reported.
    status = SEC_E_SECPKG_NOT_FOUND;
    for (std::size_t i = 0; mechanisms != GSS_C_NO_OID_SET && i < mechanisms->count; ++i)
      if (SameOid(&mechanisms->elements[i], KerberosMechanism())) found = KerberosMechanism();
  }
  // The set is released before returning, which is why found holds KerberosMechanism() and not a
  // pointer into the set.
  library.release_oid_set(&minor, &mechanisms);
  if (found == GSS_C_NO_OID)
    error = "Error in QuerySecurityPackageInfoA() [" + std::to_string(static_cast<std::int32_t>(status)) + "]";
  return found;
}

}  // namespace

TKerberosComp::TKerberosComp(const GssFunctions& library) : library_(library) {}

TKerberosComp::~TKerberosComp() {
  // ReleaseHandles follows both pointers, and they are null until InitPackage has succeeded.
  if (funcs != nullptr && pAS) ReleaseHandles();
}

void TKerberosComp::ResetpAS(TAuthSeq* seq) {
  if (seq == nullptr) return;
  seq->_fNewConversation = true;
  seq->_fHaveCredHandle = false;
  seq->_fHaveCtxtHandle = false;
}

// Clearing the flags makes a repeated call harmless. Deleting the context also resets its handle
// to GSS_C_NO_CONTEXT, which the library needs to see when a new exchange begins.
void TKerberosComp::ReleaseHandles() {
  OM_uint32 minor = 0;
  if (pAS->_fHaveCtxtHandle) funcs->delete_sec_context(&minor, &pAS->_hctxt, GSS_C_NO_BUFFER);
  if (pAS->_fHaveCredHandle) funcs->release_cred(&minor, &pAS->_hcred);
  pAS->_fHaveCtxtHandle = false;
  pAS->_fHaveCredHandle = false;
}

bool TKerberosComp::InitPackage(std::string& userName, std::string& error) {
  error.clear();
  userName.clear();
  if (funcs != nullptr) return Fail(error, "Kerberos component in not clear (funcs)");
  if (pAS) return Fail(error, "Kerberos component in not clear (pAS)");
  if (packageHandle != GSS_C_NO_OID) return Fail(error, "Kerberos component in not clear (packageHandle)");

  // The ticket's owner comes first, since that is whom the server will see; the login name only
  // fills in without a usable cache.
  userName = CachePrincipalUser(library_);
  if (userName.empty() && !LoginName(userName, error)) return false;
  if (userName.empty()) return Fail(error, "Current user name is not valid");

  // A library without Kerberos cannot sign anybody in: the set-up fails here,
  // rather than at the first step.
  gss_OID kerberos = FindKerberos(library_, error);
  if (kerberos == GSS_C_NO_OID) return false;

  // Members are set only after everything that can be refused, so a failed set-up leaves the
  // component clear and InitPackage can be called again.
  funcs = &library_;
  packageHandle = kerberos;
  cbMaxMessage_ = kKerberosMaxToken;
  pAS = std::make_unique<TAuthSeq>();
  ResetpAS(pAS.get());
  return true;
}

bool TKerberosComp::GenClientContext(const std::string& targetName, std::span<const std::uint8_t> in,
                                     std::vector<std::uint8_t>& out, std::string& error) {
  out.clear();
  error.clear();
  if (packageHandle == GSS_C_NO_OID) return Fail(error, "packageHandle is not valid");
  if (cbMaxMessage_ == 0) return Fail(error, "cbMaxMessage is not valid");
  if (funcs == nullptr) return Fail(error, "funcs is nil");
  if (!pAS) return Fail(error, "pAS is nil");

  OM_uint32 minor = 0;
  if (pAS->_fNewConversation) {
    ReleaseHandles();  // a first step tried again starts from nothing
    gss_OID_set_desc kerberos = KerberosOnly();
    OM_uint32 major = funcs->acquire_cred(&minor, GSS_C_NO_NAME, GSS_C_INDEFINITE, &kerberos, GSS_C_INITIATE,
                                          &pAS->_hcred, nullptr, nullptr);
    if (GSS_ERROR(major)) return Fail(error, GssFailure(*funcs, "AcquireCredentialsHandleA", major, minor));
    // Recorded at once, so the credential is released even if a later part of this step fails.
    pAS->_fHaveCredHandle = true;
  }

  GssName target(*funcs);
  gss_buffer_desc targetText{targetName.size(), const_cast<char*>(targetName.data())};
  const bool principal = targetName.find('/') != std::string::npos;
  OM_uint32 major = funcs->import_name(&minor, &targetText,
                                       principal ? GSS_KRB5_NT_PRINCIPAL_NAME : GSS_C_NT_HOSTBASED_SERVICE,
                                       &target.name);
  if (GSS_ERROR(major)) return Fail(error, GssFailure(*funcs, "InitializeSecurityContextA", major, minor));

  attrib |= kRequiredFlags;
  gss_buffer_desc input = GssInput(in);
  GssBuffer produced(*funcs);
  OM_uint32 granted = 0;
  // The library keeps the exchange's state behind _hctxt and updates the handle here; the next
  // step must pass the same one. The first step has no server answer, so it passes no input
  // buffer.
  major = funcs->init_sec_context(&minor, pAS->_hcred, &pAS->_hctxt, target.name, packageHandle, attrib, 0,
                                  GSS_C_NO_CHANNEL_BINDINGS, pAS->_fNewConversation ? GSS_C_NO_BUFFER : &input,
                                  nullptr, &produced.desc, &granted, nullptr);
  // Taken before the error test, because a failed step can still leave a context that has to be
  // deleted.
  pAS->_fHaveCtxtHandle = pAS->_hctxt != GSS_C_NO_CONTEXT;
  if (GSS_ERROR(major)) return Fail(error, GssFailure(*funcs, "InitializeSecurityContextA", major, minor));

  const bool moreSteps = (major & GSS_S_CONTINUE_NEEDED) != 0;
  // Judged only once the context is complete: while more steps are due, the server has not yet
  // answered.
  if (!moreSteps && (granted & GSS_C_MUTUAL_FLAG) == 0)
    return Fail(error, SecurityError("InitializeSecurityContextA", SEC_E_SECURITY_QOS_FAILED,
                                     "the server did not prove its identity"));

  std::vector<std::uint8_t> token = produced.bytes();
  if (!moreSteps && token.empty()) {
    // The server's answer is checked: seal it, so the server sees that it was.
    GssBuffer seal(*funcs);
    // The seal covers the input exactly as received, since KerberosAcceptor::Confirm verifies it
    // against its own copy of the reply.
    major = funcs->get_mic(&minor, pAS->_hctxt, GSS_C_QOP_DEFAULT, &input, &seal.desc);
    if (GSS_ERROR(major)) return Fail(error, GssFailure(*funcs, "MakeSignature", major, minor));
    token = seal.bytes();
  }

  // Each step owes the server a token, so having none is a failure even where the library reported
  // success.
  if (token.empty()) return Fail(error, "cbOut is not valid");
  // The limit itself is allowed: 48000 bytes pass, 48001 do not.
  if (token.size() > cbMaxMessage_)
    return Fail(error, "Token length (" + std::to_string(token.size()) + ") exceeds the maximum (" +
                           std::to_string(cbMaxMessage_) + ")");
  out = std::move(token);
  // Cleared only when the whole step has succeeded. If the first step fails, even over its token's
  // length, the flag stays set and the next call begins with fresh handles.
  pAS->_fNewConversation = false;
  if (!moreSteps) attrib = granted;
  return true;
}

std::string PbyteToString(std::span<const std::uint8_t> bytes) {
  // Built from pointer and size, so zero bytes inside a token are kept.
  return B64Encode(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void StringToPbyte(std::span<std::uint8_t> buffer, const std::string& text) {
  const std::string token = B64Decode(text);
  // The decoded size counts, not the text's: eight Base64 characters without padding give 6 bytes,
  // which fit a buffer of 6 but not one of 5.
  if (token.size() > buffer.size())
    throw foundation::Error("Kerberos token longer than its length (" + std::to_string(token.size()) + " > " +
                            std::to_string(buffer.size()) + ")");
  std::copy(token.begin(), token.end(), reinterpret_cast<char*>(buffer.data()));
}
