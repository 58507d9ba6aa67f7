/*
 * Turns a command into an ordered list of key and value pairs, and converts that list to and from
 * text. recordOf builds the list, writeRecordFile stores what formatRecord makes of it, and
 * parseRecord reverses formatRecord. Escaping covers values only, so a key must be non-empty and
 * free of '=' and newlines to be read back intact.
 */
#include "tools/media-client/record.h"

#include "platform/atomicfile.h"

namespace mediaclient {
namespace {

const char kHex[] = "0123456789ABCDEF";

std::string escaped(const std::string& value) {
  std::string out;
  // The unsigned type keeps bytes above 0x7F from turning negative, which would spoil the index c
  // >> 4; 0xE9 becomes "%E9".
  for (unsigned char c : value) {
    if (c >= 0x20 && c <= 0x7E && c != '%') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reverses escaped and takes only the uppercase digits it writes: "%0A" gives a newline, "%0a"
// gives nothing.
std::optional<std::string> unescaped(const std::string& value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '%') {
      out += value[i];
      continue;
    }
    // Both digits must lie inside the string: for "%4" the size is 2, so 0 + 2 >= 2 rejects it.
    if (i + 2 >= value.size()) return std::nullopt;
    const int high = hexDigit(value[i + 1]);
    const int low = hexDigit(value[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

const char* formName(Form form) {
  switch (form) {
    case Form::Plain:
      return "plain";
    case Form::Scrambled:
      return "scrambled";
    case Form::SessionFile:
      return "session";
  }
  return "";
}

}  // namespace

std::optional<std::string> Record::value(const std::string& key) const {
  for (const auto& [k, v] : entries_)
    if (k == key) return v;
  return std::nullopt;
}

Record recordOf(const Command& command, long pid) {
  Record record;
  record.add("pid", std::to_string(pid));
  record.add("form", formName(command.form));
  for (std::size_t i = 0; i < command.arguments.size(); ++i)
    record.add("argv." + std::to_string(i + 1), command.arguments[i]);
  if (command.form == Form::SessionFile) {
    record.add("session", command.sessionFile);
    return record;
  }
  record.add("argument", command.argument);
  for (const Field& field : command.fields) {
    record.add(field.name + ".raw", field.raw);
    record.add(field.name, field.value);
  }
  return record;
}

std::string formatRecord(const Record& record) {
  std::string text;
  for (const auto& [key, value] : record.entries()) text += key + "=" + escaped(value) + "\n";
  return text;
}

std::optional<Record> parseRecord(const std::string& text) {
  Record record;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) return std::nullopt;  // cut short
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    // The first '=' ends the key, because escaped leaves '=' in values as it is: "a=b=c" gives key
    // "a" and value "b=c". An empty line has none and fails the whole parse.
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos || equals == 0) return std::nullopt;
    std::optional<std::string> value = unescaped(line.substr(equals + 1));
    if (!value) return std::nullopt;
    record.add(line.substr(0, equals), *value);
  }
  return record;
}

bool writeRecordFile(const std::string& path, const Record& record) {
  try {
    platform::replaceFileAtomically(path, formatRecord(record), 0600, nullptr, platform::FileContent::Secret);
    return true;
  } catch (const platform::FileWriteError&) {
    return false;
  }
}

}  // namespace mediaclient
