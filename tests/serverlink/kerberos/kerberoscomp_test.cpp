/*
 * The cases cover the status texts, the Base64 form of tokens and the first client step of
 * TKerberosComp. A set-up by InitPackage has to succeed before GenClientContext can give a token.
 * To reach failures that a real library seldom shows, the component is handed a GssFunctions table
 * in which single calls are replaced by fakes. Each refused step must leave an error text and an
 * empty token.
 */
#include "serverlink/kerberos/kerberoscomp.h"

#include "foundation/error.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Keeps the user's own Kerberos setup out of these tests.
class IsolatedKerberos {
 public:
  IsolatedKerberos()
      : config_("KRB5_CONFIG", folder_.file("krb5.conf")),
        cache_("KRB5CCNAME", "FILE:" + folder_.file("ccache")),
        clientKeytab_("KRB5_CLIENT_KTNAME", "FILE:" + folder_.file("client.keytab")) {}

 private:
  // The folder comes first because the three variables below are given paths inside it, and it
  // outlives them.
  testsupport::TempFolder folder_;
  testsupport::ScopedEnv config_;
  testsupport::ScopedEnv cache_;
  testsupport::ScopedEnv clientKeytab_;
};

TEST(SecSuccess, NamesEachStatus) {
  // The four success codes leave the text empty. A clear top bit is not enough for success, as
  // 0x00090315 shows, and a code without a known name, such as 0x80090319, gets the general text.
  const struct {
    SecurityStatus status;
    bool ok;
    const char* text;
  } cases[] = {
      {0x00000000, true, ""},
      {0x00090312, true, ""},
      {0x00090313, true, ""},
      {0x00090314, true, ""},
      {0x00090315, false, "SEC_I_LOCAL_LOGON"},
      {0x00090323, false, "SEC_I_NO_LSA_CONTEXT"},
      {0x80090300, false, "SEC_E_INSUFFICIENT_MEMORY"},
      {0x80090303, false, "SEC_E_TARGET_UNKNOWN"},
      {0x80090308, false, "SEC_E_INVALID_TOKEN"},
      {0x8009030E, false, "SEC_E_NO_CREDENTIALS"},
      {0x80090316, false, "SEC_E_BAD_PKGID"},
      {0x80090320, false, "SEC_E_INCOMPLETE_CREDENTIALS"},
      {0x80090324, false, "SEC_E_TIME_SKEW"},
      {0x80090330, false, "SEC_E_DECRYPT_FAILURE"},
      {0x80090332, false, "SEC_E_SECURITY_QOS_FAILED"},
      {0x00000001, false, "ERROR UNDEFINED!!!"},
      {0x80090319, false, "ERROR UNDEFINED!!!"},
      {0x80090323, false, "ERROR UNDEFINED!!!"},
  };
  for (const auto& c : cases) {
    // The old text makes the check strict: a success has to clear it, not just leave it alone.
    std::string text = "left over";
    EXPECT_EQ(SEC_SUCCESS(c.status, text), c.ok) << std::hex << c.status;
    EXPECT_EQ(text, c.text) << std::hex << c.status;
  }
}

TEST(TokenText, ThreeBytesGiveFourCharacters) {
  // The 24 bits of 00 01 02 split into the 6-bit values 0, 0, 4 and 2, which Base64 writes as A,
  // A, E and C.
  EXPECT_EQ(PbyteToString(Bytes{0x00, 0x01, 0x02}), "AAEC");
  EXPECT_EQ(PbyteToString(Bytes{}), "");
}

TEST(TokenText, EveryByteValueSurvivesTheTrip) {
  Bytes all(256);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i);
  // The target must have its size beforehand, because StringToPbyte fills the bytes it is given
  // and cannot make room.
  Bytes back(all.size());
  StringToPbyte(back, PbyteToString(all));
  EXPECT_EQ(back, all);
}

TEST(TokenText, ShorterTokenFillsTheStartOfTheBuffer) {
  // The fill value 0xEE shows which bytes were written: a token of 3 bytes leaves the last two as
  // they were.
  Bytes buffer(5, 0xEE);
  StringToPbyte(buffer, "AAEC");
  EXPECT_EQ(buffer, (Bytes{0x00, 0x01, 0x02, 0xEE, 0xEE}));
}

TEST(TokenText, LongerTokenThanAnnouncedIsRefusedUntouched) {
  // The announced length sizes the buffer; the guard bytes after it must stay.
  Bytes memory(8, 0xEE);
  std::span<std::uint8_t> announced(memory.data(), 2);
  try {
    StringToPbyte(announced, "AAEC");
    FAIL() << "a token of 3 bytes was taken into 2";
  } catch (const foundation::Error& e) {
    EXPECT_STREQ(e.what(), "Kerberos token longer than its length (3 > 2)");
  }
  // The comparison includes the two bytes inside the span, so the length has to be checked before
  // anything is written.
  EXPECT_EQ(memory, Bytes(8, 0xEE));
}

TEST(TokenText, MalformedTextRaisesTheBase64Error) {
  Bytes buffer(3);
  try {
    // Base64 text comes in groups of four characters, so three are malformed whatever they are.
    StringToPbyte(buffer, "AAE");
    FAIL() << "no error raised";
  } catch (const foundation::Error& e) {
    EXPECT_STREQ(e.what(), "Base64: Incorrect string format");
  }
}

TEST(KerberosComp, StepBeforeSetUpFails) {
  TKerberosComp comp;
  // The token starts with one byte so that the last check can tell that a failed call empties it.
  Bytes out{1};
  std::string error;
  EXPECT_FALSE(comp.GenClientContext("kove@conference.test", {}, out, error));
  EXPECT_EQ(error, "packageHandle is not valid");
  EXPECT_TRUE(out.empty());
}

// --- A library that misbehaves: one call stands in, the rest is the real one ---

OM_uint32 NoMechanisms(OM_uint32* minor, gss_OID_set* set) { return gss_create_empty_oid_set(minor, set); }

TEST(KerberosComp, LibraryWithoutKerberosFailsTheSetUp) {
  IsolatedKerberos isolated;
  // The table is a copy of the real functions, so replacing one entry affects only the component
  // built from it.
  GssFunctions library = GssFunctions::System();
  library.indicate_mechs = NoMechanisms;
  TKerberosComp comp(library);
  std::string user;
  std::string error;
  EXPECT_FALSE(comp.InitPackage(user, error));
  // The number is the status 0x80090305 read as a signed 32-bit value.
  EXPECT_EQ(error, "Error in QuerySecurityPackageInfoA() [-2146893051]");  // SEC_E_SECPKG_NOT_FOUND

  Bytes out;
  // After a failed set-up the component refuses a step just as one that was never set up.
  EXPECT_FALSE(comp.GenClientContext("kove@conference.test", {}, out, error));
  EXPECT_EQ(error, "packageHandle is not valid");
}

// What the faked step reports: its status, the length of its token and the flags it claims to have
// been granted.
struct FakeStep {
  OM_uint32 major;
  std::size_t tokenLength;
  OM_uint32 grantedFlags;
};
// The step is global because the library's call has no parameter through which a test could pass
// its own data. It must be set before GenClientContext runs.
FakeStep g_step;

// Acquiring succeeds without a real credential, so the set-up does not depend on a ticket being
// present on the machine.
OM_uint32 FakeAcquire(OM_uint32* minor, gss_name_t, OM_uint32, gss_OID_set, gss_cred_usage_t, gss_cred_id_t* cred,
                      gss_OID_set*, OM_uint32*) {
  *minor = 0;
  *cred = GSS_C_NO_CREDENTIAL;
  return GSS_S_COMPLETE;
}

// No context is created, so the outcome rests on the token, the flags and the status taken from
// g_step. A length of 0 gives a null token.
OM_uint32 FakeInit(OM_uint32* minor, gss_cred_id_t, gss_ctx_id_t* context, gss_name_t, gss_OID, OM_uint32, OM_uint32,
                   gss_channel_bindings_t, gss_buffer_t, gss_OID*, gss_buffer_t token, OM_uint32* granted,
                   OM_uint32*) {
  *minor = 0;
  *context = GSS_C_NO_CONTEXT;
  token->length = g_step.tokenLength;
  // Allocated as the library allocates what gss_release_buffer frees.
  token->value = g_step.tokenLength ? std::malloc(g_step.tokenLength) : nullptr;
  // The fixed fill lets a test compare the whole token that comes out.
  if (token->value) std::memset(token->value, 0x6E, token->length);
  *granted = g_step.grantedFlags;
  return g_step.major;
}

// The first step of a set-up component whose library's step gives `step`.
testing::AssertionResult FirstStepWith(const FakeStep& step, Bytes& out, std::string& error) {
  IsolatedKerberos isolated;
  g_step = step;
  GssFunctions library = GssFunctions::System();
  library.acquire_cred = FakeAcquire;
  library.init_sec_context = FakeInit;
  TKerberosComp comp(library);
  std::string user;
  // The prefix tells a failed set-up from a failed step in the test's output; error itself holds
  // the plain text that the tests compare.
  if (!comp.InitPackage(user, error)) return testing::AssertionFailure() << "set-up: " << error;
  if (!comp.GenClientContext("kove@conference.test", {}, out, error)) return testing::AssertionFailure() << error;
  return testing::AssertionSuccess();
}

// The name becomes part of the test's name, where GoogleTest accepts only letters, digits and
// underscores.
struct Misbehaviour {
  const char* name;
  FakeStep step;
  const char* error;
};
// Without this GoogleTest would print the parameter as raw bytes.
void PrintTo(const Misbehaviour& m, std::ostream* os) { *os << m.name; }

class MisbehavingStep : public testing::TestWithParam<Misbehaviour> {};

TEST_P(MisbehavingStep, GivesNoToken) {
  Bytes out;
  std::string error;
  EXPECT_FALSE(FirstStepWith(GetParam().step, out, error));
  EXPECT_EQ(error, GetParam().error);
  // The fake delivers 40 bytes in one case and 48001 in another, so an empty result means that the
  // token was withheld and not merely absent.
  EXPECT_TRUE(out.empty());
}

// Each case breaks one condition: the exchange completes without the mutual flag, the token is one
// byte above the maximum of 48000, or the library wants to continue but gives nothing to send.
INSTANTIATE_TEST_SUITE_P(
    KerberosComp, MisbehavingStep,
    testing::Values(
        // What a client that asks for no mutual authentication gets at once.
        Misbehaviour{"CompleteWithoutMutualAuthentication", {GSS_S_COMPLETE, 40, 0},
                     "Error in InitializeSecurityContextA() (SEC_E_SECURITY_QOS_FAILED): "
                     "the server did not prove its identity"},
        Misbehaviour{"TokenAboveTheMaximum", {GSS_S_CONTINUE_NEEDED, 48001, GSS_C_MUTUAL_FLAG},
                     "Token length (48001) exceeds the maximum (48000)"},
        Misbehaviour{"NoToken", {GSS_S_CONTINUE_NEEDED, 0, GSS_C_MUTUAL_FLAG}, "cbOut is not valid"}),
    [](const testing::TestParamInfo<Misbehaviour>& info) { return std::string(info.param.name); });

TEST(KerberosComp, TokenOfTheLargestLengthPasses) {
  Bytes out;
  std::string error;
  // Together with the refusal of 48001 bytes this fixes the limit as inclusive: exactly 48000
  // passes.
  EXPECT_TRUE(FirstStepWith({GSS_S_CONTINUE_NEEDED, TKerberosComp::kKerberosMaxToken, GSS_C_MUTUAL_FLAG}, out, error));
  EXPECT_EQ(out, Bytes(TKerberosComp::kKerberosMaxToken, 0x6E));
}

}  // namespace
