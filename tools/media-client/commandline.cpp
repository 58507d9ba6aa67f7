/*
 * Turns the media client's arguments into a Command, choosing the form by the first one. "-l" and
 * "-m" both end in readFields, "-m" after unscrambling its argument; a session file is only
 * checked for existence and noted. Whatever is refused is thrown as foundation::Error.
 */
#include "tools/media-client/commandline.h"

#include "foundation/error.h"
#include "foundation/scrambler.h"
#include "foundation/utility.h"

#include <optional>
#include <sys/stat.h>

namespace mediaclient {
namespace {

using foundation::Error;

// In the order of the argument; readFields picks role, constant and port by their index here: 0, 5
// and 7.
const char* const kFieldNames[] = {"role", "user", "password", "room", "pin", "constant", "server", "port"};
constexpr std::size_t kFieldCount = std::size(kFieldNames);

std::optional<int> decimal(const std::string& text, int low, int high) {
  // Five digits at most keep std::stoi from overflowing, and signs and spaces are refused. "65536"
  // passes here and fails the range check for a port.
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const int value = std::stoi(text);
  if (value < low || value > high) return std::nullopt;
  return value;
}

bool isHexadecimal(const std::string& text) {
  return text.size() % 2 == 0 && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

void readFields(Command& command) {
  StringList pieces;
  UT_Split(command.argument, ':', pieces, true);
  if (pieces.size() != kFieldCount)
    throw Error("the argument has " + std::to_string(pieces.size()) + " fields, not " +
                std::to_string(kFieldCount));
  // Unescaping after the split keeps a colon inside a value from making another field. The raw
  // text is kept for the error messages.
  for (std::size_t i = 0; i < kFieldCount; ++i)
    command.fields.push_back({kFieldNames[i], pieces[i], tpgUnescape(pieces[i])});

  const std::optional<int> role = decimal(command.fields[0].value, 1, 3);
  if (!role) throw Error("the role is not 1, 2 or 3: " + UT_printable(command.fields[0].raw));
  command.role = *role;
  if (command.fields[5].value != "1")
    throw Error("the sixth field is not 1: " + UT_printable(command.fields[5].raw));
  const std::optional<int> port = decimal(command.fields[7].value, 1, 65535);
  if (!port) throw Error("the port is not a number from 1 to 65535: " + UT_printable(command.fields[7].raw));
  command.port = *port;
}

bool isRegularFile(const std::string& path) {
  struct stat st {};
  // stat follows links, so a link to a regular file passes and a folder does not.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string tpgUnescape(const std::string& field) {
  // The inner call runs first, spaces before colons: "Room__$++$__1" becomes "Room:1".
  return UT_replace(UT_replace(field, "__$\xA3\xA3$__", " "), "__$++$__", ":");
}

Command parseCommandLine(const std::vector<std::string>& arguments) {
  Command command;
  command.arguments = arguments;
  if (arguments.empty()) throw Error("no arguments: -l, -m or a session file expected");
  const std::string& first = arguments[0];
  if (first == "-l" || first == "-m") {
    if (arguments.size() != 2) throw Error(first + " takes exactly one argument");
    if (first == "-l") {
      command.form = Form::Plain;
      command.argument = arguments[1];
    } else {
      if (!isHexadecimal(arguments[1])) throw Error("the argument after -m is not in the scrambled form");
      command.form = Form::Scrambled;
      command.argument = OPAQUE_ZencDecode(arguments[1]);
    }
    readFields(command);
    return command;
  }
  // Anything else with a dash counts as an option, so a session file named that way needs a path
  // before it, such as "./-a".
  if (first.starts_with("-")) throw Error("unknown option " + UT_printable(first));
  if (arguments.size() != 1) throw Error("a session file is the only argument");
  if (!isRegularFile(first)) throw Error("the session file does not exist: " + UT_printable(first));
  command.form = Form::SessionFile;
  command.sessionFile = first;
  return command;
}

}  // namespace mediaclient
