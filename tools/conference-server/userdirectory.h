#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The users the server knows, loaded once at start from the users file (its
// format is in README.md). Texts are byte strings as the file holds them.

namespace conference {

struct ContactGroup {
  std::string name;
  std::vector<std::int32_t> members;
};

struct UserRecord {
  std::int32_t dbid = -1;
  std::string login;
  // "sha256$<salt>$<hex digest of salt + password>", or the password itself.
  std::string password;
  std::string name;
  std::string surname;
  std::string mail;
  std::string h323;  // H.323 terminal code; set for room systems behind the gateway
  std::string company;
  std::string role;
  std::string directoryGroup;  // the group the directory search and group list know
  std::vector<std::int32_t> contacts;
  std::vector<ContactGroup> groups;  // contact groups the server keeps for the user
  bool callEnable = true;
  std::int32_t groupMode = 0;  // 1: searches stay inside directoryGroup
  // Not empty: the user is online without an agent and answers each chat
  // message with this text.
  std::string autoreply;
  // The user is online without an agent and accepts every call by himself.
  bool answerCalls = false;
  // Not empty: a chat message with this text (letter case and the spaces
  // around it aside) makes the user call its sender.
  std::string callback;
  // What the sign-in reply names the user, as a server whose stored name is
  // blanks sends it; nothing: the display name.
  std::optional<std::string> signInName;

  // Online without an agent: the server answers for the user.
  bool AnswersByItself() const { return !autoreply.empty() || answerCalls; }
  bool AsksForCallback(const std::string& message) const;
};

// Reads the users file text; the error names the line at fault.
std::optional<std::vector<UserRecord>> ParseUsers(const std::string& text, std::string& error);
std::optional<std::vector<UserRecord>> LoadUsers(const std::string& path, std::string& error);

// Letters A to Z as a to z; logins compare this way, as Windows compares them.
std::string LowerAscii(std::string text);

// Whether the password a client sent matches the stored form.
bool PasswordMatches(const std::string& stored, const std::string& offered);
// The stored form of a password under a fresh random salt.
std::string HashPassword(const std::string& password);

}  // namespace conference
