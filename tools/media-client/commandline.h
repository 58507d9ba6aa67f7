#pragma once

#include <string>
#include <vector>

// The command line the agent starts the media client with, in its three forms:
//   ClientZT -l <role>:<user>:<password>:<room>:<PIN>:1:<server>:<port>
//   ClientZT -m <the same text in the keyless scrambled form>
//   ClientZT <saved session file>
// Every field after the role is escaped: " " as "__$\xA3\xA3$__", ":" as "__$++$__".
// Windows hands the session file over in double quotes; its C runtime takes them
// off, as a Linux program receives the path as one argument without them.
namespace mediaclient {

enum class Form { Plain, Scrambled, SessionFile };

struct Field {
  std::string name;
  std::string raw;    // as it stood in the argument
  std::string value;  // unescaped
};

struct Command {
  Form form = Form::Plain;
  std::vector<std::string> arguments;  // as received, without the program name
  std::string argument;                // the colon-separated text, unscrambled
  std::vector<Field> fields;           // role, user, password, room, pin, constant, server, port
  std::string sessionFile;
  int role = 0;
  int port = 0;
};

// The inverse of the field escape, its steps in the same order.
std::string tpgUnescape(const std::string& field);

// Raises foundation::Error with the reason for a command line the media client
// cannot run with.
Command parseCommandLine(const std::vector<std::string>& arguments);

}  // namespace mediaclient
