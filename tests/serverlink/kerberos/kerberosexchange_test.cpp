/*
 * Runs Kerberos sign-ins between a client, TKerberosComp, and a server, KerberosAcceptor, in one
 * process against a KDC started for the test. The order is InitPackage, GenClientContext with an
 * empty server token, Accept, GenClientContext with the server's reply, and Confirm on the token
 * this second call makes. Both sides keep state between calls, so the steps of one sign-in must go
 * to the same two objects. The tests walk that path whole, then upset one step and compare the
 * start of the error text.
 */
#include "serverlink/kerberos/kerberosacceptor.h"
#include "serverlink/kerberos/kerberoscomp.h"

#include "support/localkdc.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <functional>

namespace {

using Bytes = std::vector<std::uint8_t>;
using testsupport::LocalKdc;

// A token as it crosses in a message: Base64 text and its announced length.
Bytes OverTheWire(const Bytes& token) {
  Bytes received(token.size());
  StringToPbyte(received, PbyteToString(token));
  return received;
}

testing::AssertionResult StartsWith(const std::string& text, const std::string& start) {
  if (text.rfind(start, 0) == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << '"' << text << "\" does not start with \"" << start << '"';
}

// One whole sign-in: the client's ticket, the server's reply, the client's seal.
struct SignIn {
  // The && chain stops at the first step that fails, so error is that step's message. The seal is
  // made but not confirmed: Confirm is left to the caller, who can first try other seals on the
  // same acceptor.
  testing::AssertionResult Run(const std::string& target) {
    std::string user;
    std::string error;
    if (comp.InitPackage(user, error) && comp.GenClientContext(target, {}, first, error) &&
        acceptor.Accept(first, reply, error) && comp.GenClientContext(target, reply, seal, error))
      return testing::AssertionSuccess();
    return testing::AssertionFailure() << error;
  }

  TKerberosComp comp;
  KerberosAcceptor acceptor;
  Bytes first;
  Bytes reply;
  Bytes seal;
};

class KerberosExchange : public testing::Test {
 public:
  void SetUp() override { ASSERT_TRUE(kdc.Start()); }

  // A set-up component and its first token for the service.
  void FirstStep(TKerberosComp& comp, Bytes& token, const std::string& target) {
    std::string user;
    std::string error;
    ASSERT_TRUE(comp.InitPackage(user, error)) << error;
    ASSERT_TRUE(comp.GenClientContext(target, {}, token, error)) << error;
  }

  // The server's genuine reply to a sign-in of its own.
  Bytes ReplyOfAnotherSignIn() {
    // A client and an acceptor of its own give this reply another session key. EXPECT is used
    // because ASSERT cannot return from a function with a result.
    SignIn other;
    EXPECT_TRUE(other.Run(kdc.serviceName()));
    return other.reply;
  }

  // gtest builds a new fixture for each test, so DropTicket and StopKdc in one test leave the KDC
  // of the others alone.
  LocalKdc kdc;
};

class ServiceNameForm : public KerberosExchange, public testing::WithParamInterface<std::string> {};

TEST_P(ServiceNameForm, SignsInBothWays) {
  TKerberosComp comp;
  std::string user;
  std::string error;
  ASSERT_TRUE(comp.InitPackage(user, error)) << error;
  EXPECT_EQ(user, LocalKdc::kUser);

  Bytes first;
  ASSERT_TRUE(comp.GenClientContext(GetParam(), {}, first, error)) << error;
  ASSERT_FALSE(first.empty());

  KerberosAcceptor acceptor;
  Bytes reply;
  ASSERT_TRUE(acceptor.Accept(OverTheWire(first), reply, error)) << error;
  EXPECT_EQ(acceptor.clientPrincipal(), kdc.userPrincipal());

  Bytes second;
  ASSERT_TRUE(comp.GenClientContext(GetParam(), OverTheWire(reply), second, error)) << error;
  ASSERT_FALSE(second.empty());
  EXPECT_TRUE(acceptor.Confirm(OverTheWire(second), error)) << error;
}

// Host-based, and service principal names as a Windows domain writes them.
INSTANTIATE_TEST_SUITE_P(KerberosExchange, ServiceNameForm,
                         testing::Values("kove@conference.test", "kove/conference.test",
                                         "kove/conference.test@QUORVANE.TEST"));

TEST_F(KerberosExchange, WrongServiceNameFailsAndMayBeTriedAgain) {
  TKerberosComp comp;
  std::string user;
  std::string error;
  ASSERT_TRUE(comp.InitPackage(user, error)) << error;
  // The byte put in beforehand shows that the failed call empties the token rather than leaving it
  // as it was.
  Bytes token{1};
  EXPECT_FALSE(comp.GenClientContext("nosuch@conference.test", {}, token, error));
  EXPECT_TRUE(StartsWith(error, "Error in InitializeSecurityContextA() (SEC_E_TARGET_UNKNOWN): "));
  EXPECT_NE(error.find("nosuch/conference.test"), std::string::npos) << error;
  EXPECT_TRUE(token.empty());

  // The same component is used without a second InitPackage, so a refused service name must not
  // spoil what InitPackage set up.
  EXPECT_TRUE(comp.GenClientContext(kdc.serviceName(), {}, token, error)) << error;
  EXPECT_FALSE(token.empty());
}

TEST_F(KerberosExchange, WithoutTicketTheLoginNameIsTheUserAndTheStepFails) {
  // InitPackage still succeeds without a ticket and falls back to the login name; the missing
  // credentials show up at the first GenClientContext.
  ASSERT_TRUE(kdc.DropTicket());
  TKerberosComp comp;
  std::string user;
  std::string error;
  ASSERT_TRUE(comp.InitPackage(user, error)) << error;
  const passwd* login = getpwuid(geteuid());
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(user, login->pw_name);

  Bytes token;
  EXPECT_FALSE(comp.GenClientContext(kdc.serviceName(), {}, token, error));
  EXPECT_TRUE(StartsWith(error, "Error in AcquireCredentialsHandleA() (SEC_E_NO_CREDENTIALS): "));
  EXPECT_TRUE(token.empty());
}

TEST_F(KerberosExchange, UnreachableKdcFails) {
  // The user's ticket is already there, so InitPackage succeeds; asking for the service ticket is
  // what needs the KDC to answer.
  kdc.StopKdc();
  TKerberosComp comp;
  std::string user;
  std::string error;
  ASSERT_TRUE(comp.InitPackage(user, error)) << error;
  Bytes token;
  EXPECT_FALSE(comp.GenClientContext(kdc.serviceName(), {}, token, error));
  EXPECT_TRUE(StartsWith(error, "Error in InitializeSecurityContextA() (SEC_E_NO_AUTHENTICATING_AUTHORITY): "));
}

TEST_F(KerberosExchange, SecondSetUpIsRefusedAndTheFirstStands) {
  TKerberosComp comp;
  std::string user;
  std::string error;
  ASSERT_TRUE(comp.InitPackage(user, error)) << error;
  // user still holds the name from the first call here. The refused call blanks it, but leaves the
  // component able to make a token.
  EXPECT_FALSE(comp.InitPackage(user, error));
  EXPECT_EQ(error, "Kerberos component in not clear (funcs)");
  EXPECT_EQ(user, "");

  Bytes token;
  EXPECT_TRUE(comp.GenClientContext(kdc.serviceName(), {}, token, error)) << error;
}

// Answers of a server that cannot prove it holds the service key.
struct FalseAnswer {
  const char* name;
  // Takes the fixture as well, because one answer needs a second sign-in at the same KDC, and runs
  // after the client's first step, whose token another answer sends back.
  std::function<Bytes(KerberosExchange&, const Bytes& clientToken)> make;
  const char* error;
};
void PrintTo(const FalseAnswer& a, std::ostream* os) { *os << a.name; }

constexpr const char* kInvalidToken = "Error in InitializeSecurityContextA() (SEC_E_INVALID_TOKEN): ";

class ServerWithoutProof : public KerberosExchange, public testing::WithParamInterface<FalseAnswer> {};

TEST_P(ServerWithoutProof, NeverCompletesTheSignIn) {
  TKerberosComp comp;
  Bytes first;
  FirstStep(comp, first, kdc.serviceName());
  const Bytes answer = GetParam().make(*this, first);

  Bytes second{1};
  std::string error;
  EXPECT_FALSE(comp.GenClientContext(kdc.serviceName(), answer, second, error));
  EXPECT_TRUE(StartsWith(error, GetParam().error));
  EXPECT_TRUE(second.empty());
}

// The first three answers are reported as invalid tokens. The fourth is well formed and gives a
// different error, which shows that the check reaches the key. The last argument turns name into
// the test's name, so names must be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(
    KerberosExchange, ServerWithoutProof,
    testing::Values(FalseAnswer{"Empty", [](KerberosExchange&, const Bytes&) { return Bytes{}; }, kInvalidToken},
                    FalseAnswer{"Noise", [](KerberosExchange&, const Bytes&) { return Bytes(120, 0x5A); },
                                kInvalidToken},
                    FalseAnswer{"ClientTokenEchoed", [](KerberosExchange&, const Bytes& token) { return token; },
                                kInvalidToken},
                    // Genuine, but sealed with another session key.
                    FalseAnswer{"ReplyOfAnotherSignIn",
                                [](KerberosExchange& test, const Bytes&) { return test.ReplyOfAnotherSignIn(); },
                                "Error in InitializeSecurityContextA() (SEC_E_SECURITY_QOS_FAILED): "}),
    [](const testing::TestParamInfo<FalseAnswer>& info) { return std::string(info.param.name); });

TEST_F(KerberosExchange, AcceptorTakesOnlyTheSealOverItsOwnReply) {
  SignIn signIn;
  ASSERT_TRUE(signIn.Run(kdc.serviceName()));
  std::string error;

  Bytes altered = signIn.seal;
  // Flipping the lowest bit of the last byte is enough to be refused. It is done on a copy, since
  // the intact seal is needed at the end.
  altered.back() ^= 0x01;
  EXPECT_FALSE(signIn.acceptor.Confirm(altered, error));
  EXPECT_TRUE(StartsWith(error, "Error in VerifySignature() (SEC_E_MESSAGE_ALTERED): "));

  // The same client's seal from a sign-in of its own.
  SignIn other;
  ASSERT_TRUE(other.Run(kdc.serviceName()));
  EXPECT_FALSE(signIn.acceptor.Confirm(other.seal, error));

  // Two refusals do not use up the acceptor: the right seal still passes after them.
  EXPECT_TRUE(signIn.acceptor.Confirm(signIn.seal, error)) << error;
}

TEST_F(KerberosExchange, ReplayedFirstTokenIsRefused) {
  TKerberosComp comp;
  Bytes first;
  FirstStep(comp, first, kdc.serviceName());
  Bytes reply;
  std::string error;
  KerberosAcceptor genuine;
  ASSERT_TRUE(genuine.Accept(first, reply, error)) << error;

  // A new acceptor has no memory of the first one's exchange, so the refusal must rest on a record
  // kept outside the object. reply still holds the genuine answer here and must come back empty.
  KerberosAcceptor replayed;
  EXPECT_FALSE(replayed.Accept(first, reply, error));
  EXPECT_TRUE(StartsWith(error, "Error in AcceptSecurityContext() (SEC_E_OUT_OF_SEQUENCE): "));
  EXPECT_TRUE(reply.empty());
  EXPECT_EQ(replayed.clientPrincipal(), "");
}

TEST_F(KerberosExchange, AcceptorWithoutTheServiceKeyRefuses) {
  TKerberosComp comp;
  Bytes first;
  FirstStep(comp, first, kdc.serviceName());
  // KRB5_KTNAME names the keytab in which the Kerberos library looks for the service key. It is
  // changed before Accept, which is where the server's credentials are acquired.
  testsupport::ScopedEnv noKeys("KRB5_KTNAME", "FILE:" + kdc.file("missing.keytab"));

  KerberosAcceptor impostor;
  Bytes reply;
  std::string error;
  EXPECT_FALSE(impostor.Accept(first, reply, error));
  EXPECT_TRUE(StartsWith(error, "Error in AcquireCredentialsHandleA() (SEC_E_NO_CREDENTIALS): "));
  EXPECT_TRUE(reply.empty());
  EXPECT_EQ(impostor.clientPrincipal(), "");
}

}  // namespace
