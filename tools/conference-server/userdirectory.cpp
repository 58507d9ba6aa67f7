#include "tools/conference-server/userdirectory.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <charconv>
#include <map>
#include <set>

namespace conference {
namespace {

constexpr char kHashPrefix[] = "sha256$";

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::optional<std::int32_t> Number(const std::string& text) {
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "12,34" with blanks allowed around the ids; an empty text is no id.
std::optional<std::vector<std::int32_t>> Ids(const std::string& text) {
  std::vector<std::int32_t> ids;
  if (Trimmed(text).empty()) return ids;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const auto id = Number(Trimmed(text.substr(start, comma - start)));
    if (!id || *id <= 0) return std::nullopt;
    ids.push_back(*id);
    if (comma == std::string::npos) return ids;
    start = comma + 1;
  }
}

class Parser {
 public:
  std::optional<std::vector<UserRecord>> Run(const std::string& text, std::string& error) {
    std::size_t start = 0;
    for (int line = 1; start <= text.size(); ++line) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      if (!Line(Trimmed(text.substr(start, end - start)))) {
        error = "users file line " + std::to_string(line) + ": " + error_;
        return std::nullopt;
      }
      start = end + 1;
    }
    if (!CheckReferences()) {
      error = "users file: " + error_;
      return std::nullopt;
    }
    return std::move(users_);
  }

 private:
  bool Fail(std::string text) {
    error_ = std::move(text);
    return false;
  }

  bool Line(const std::string& line) {
    if (line.empty() || line[0] == '#' || line[0] == ';') return true;
    if (line.front() == '[') return Section(line);
    if (users_.empty()) return Fail("a setting before the first [dbid] section");
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) return Fail("expected key=value");
    return Setting(LowerAscii(Trimmed(line.substr(0, equals))), Trimmed(line.substr(equals + 1)));
  }

  bool Section(const std::string& line) {
    if (line.back() != ']') return Fail("a section header ends with ]");
    const auto dbid = Number(Trimmed(line.substr(1, line.size() - 2)));
    if (!dbid || *dbid <= 0) return Fail("a section is named by a positive database id");
    if (!dbids_.insert(*dbid).second)
      return Fail("database id " + std::to_string(*dbid) + " twice");
    if (!users_.empty() && !Complete(users_.back())) return false;
    users_.emplace_back().dbid = *dbid;
    return true;
  }

  bool Complete(const UserRecord& user) {
    if (user.login.empty()) return Fail("user " + std::to_string(user.dbid) + " has no login");
    return true;
  }

  bool Setting(const std::string& key, const std::string& value) {
    UserRecord& user = users_.back();
    static const std::map<std::string, std::string UserRecord::*> texts = {
        {"password", &UserRecord::password}, {"name", &UserRecord::name},
        {"surname", &UserRecord::surname},   {"mail", &UserRecord::mail},
        {"h323", &UserRecord::h323},         {"company", &UserRecord::company},
        {"role", &UserRecord::role},         {"directory", &UserRecord::directoryGroup},
        {"autoreply", &UserRecord::autoreply}, {"callback", &UserRecord::callback}};
    if (const auto text = texts.find(key); text != texts.end()) {
      user.*(text->second) = value;
      return true;
    }
    if (key == "login") {
      if (value.empty()) return Fail("empty login");
      if (!logins_.insert(LowerAscii(value)).second) return Fail("login " + value + " twice");
      user.login = value;
      return true;
    }
    if (key == "contacts") {
      const auto ids = Ids(value);
      if (!ids) return Fail("contacts are database ids separated by commas");
      user.contacts = *ids;
      return true;
    }
    if (key == "group") {
      // The members are digits and commas, so the last ":" ends the name.
      const std::size_t colon = value.rfind(':');
      const auto members = colon == std::string::npos ? std::nullopt : Ids(value.substr(colon + 1));
      if (!members || Trimmed(value.substr(0, colon)).empty())
        return Fail("a group is written name:id,id");
      user.groups.push_back({Trimmed(value.substr(0, colon)), *members});
      return true;
    }
    if (key == "callenable" || key == "groupmode" || key == "answercalls") {
      const auto number = Number(value);
      if (!number || *number < 0 || *number > 1) return Fail(key + " is 0 or 1");
      if (key == "callenable")
        user.callEnable = *number == 1;
      else if (key == "answercalls")
        user.answerCalls = *number == 1;
      else
        user.groupMode = *number;
      return true;
    }
    return Fail("unknown key " + key);
  }

  bool CheckReferences() {
    if (!users_.empty() && !Complete(users_.back())) return false;
    for (const UserRecord& user : users_) {
      const std::string who = "user " + std::to_string(user.dbid);
      for (const std::int32_t id : user.contacts) {
        if (id == user.dbid) return Fail(who + " lists itself as a contact");
        if (!dbids_.count(id)) return Fail(who + " lists unknown contact " + std::to_string(id));
      }
      for (const ContactGroup& group : user.groups)
        for (const std::int32_t id : group.members)
          if (std::find(user.contacts.begin(), user.contacts.end(), id) == user.contacts.end())
            return Fail(who + " group " + group.name + " holds " + std::to_string(id) +
                        ", who is not a contact");
    }
    return true;
  }

  std::vector<UserRecord> users_;
  std::set<std::int32_t> dbids_;
  std::set<std::string> logins_;
  std::string error_;
};

std::string Digest(const std::string& salt, const std::string& password) {
  const QByteArray bytes = QByteArray::fromStdString(salt + password);
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

// Compares every byte, so the time taken does not tell how much matched.
bool SameBytes(const std::string& a, const std::string& b) {
  unsigned char difference = a.size() == b.size() ? 0 : 1;
  for (std::size_t i = 0; i < a.size(); ++i)
    difference |= static_cast<unsigned char>(a[i] ^ (i < b.size() ? b[i] : 0));
  return difference == 0;
}

}  // namespace

std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool UserRecord::AsksForCallback(const std::string& message) const {
  return !callback.empty() && LowerAscii(Trimmed(message)) == LowerAscii(callback);
}

std::optional<std::vector<UserRecord>> ParseUsers(const std::string& text, std::string& error) {
  return Parser().Run(text, error);
}

std::optional<std::vector<UserRecord>> LoadUsers(const std::string& path, std::string& error) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) {
    error = "cannot read the users file " + path + ": " + file.errorString().toStdString();
    return std::nullopt;
  }
  return ParseUsers(file.readAll().toStdString(), error);
}

bool PasswordMatches(const std::string& stored, const std::string& offered) {
  if (stored.rfind(kHashPrefix, 0) != 0) return SameBytes(stored, offered);
  const std::size_t saltEnd = stored.find('$', sizeof kHashPrefix - 1);
  if (saltEnd == std::string::npos) return false;
  const std::string salt =
      stored.substr(sizeof kHashPrefix - 1, saltEnd - (sizeof kHashPrefix - 1));
  return SameBytes(stored.substr(saltEnd + 1), Digest(salt, offered));
}

std::string HashPassword(const std::string& password) {
  const QByteArray salt = QByteArray::number(QRandomGenerator::system()->generate64(), 16);
  return kHashPrefix + salt.toStdString() + "$" + Digest(salt.toStdString(), password);
}

}  // namespace conference
