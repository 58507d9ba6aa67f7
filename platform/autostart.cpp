/*
 * Reads, writes and removes one desktop entry per name in the user's autostart folder.
 * setAutostartProgram encodes the program path into the Exec value through desktopExecLine, and
 * autostartProgram decodes it through programOfExecLine, so the two encodings must change
 * together. Failures to write surface as ProfileError, while a failed read gives an empty text.
 */
#include "platform/autostart.h"

#include <QFile>

#include "platform/atomicfile.h"
#include "platform/ownfile.h"
#include "platform/privatefolder.h"
#include "platform/profile.h"

#include <fcntl.h>

namespace platform {
namespace {

std::string entryPath(const std::string& name) { return autostartFolder() + name + ".desktop"; }

// The string escapes of desktop entry values, undone.
std::string unescapeValue(const std::string& value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept.
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    switch (const char c = value[++i]) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      default: out += c;
    }
  }
  return out;
}

// The Exec value that starts `program` with no arguments: quoted whole, the
// characters special inside quotes escaped, then the value's own escapes.
std::string desktopExecLine(const std::string& program) {
  std::string quoted = "\"";
  for (const char c : program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
    if (c == '%') quoted += '%';  // a lone % would start a field code
  }
  quoted += '"';
  std::string value;
  // Readers undo the value's escapes before the quoting, so each backslash is doubled last: a$b is
  // quoted as "a\$b" and stored as "a\\$b".
  for (const char c : quoted) value += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return value;
}

std::string programOfExecLine(const std::string& exec) {
  // Decodes in the reverse order of desktopExecLine: value escapes, then quotes, then doubled
  // percent signs.
  const std::string line = unescapeValue(exec);
  std::string program;
  std::size_t i = 0;
  if (!line.empty() && line[0] == '"') {
    for (i = 1; i < line.size() && line[i] != '"'; ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) ++i;
      program += line[i];
    }
  } else {
    // An unquoted program ends at the first blank, and its arguments are dropped.
    program = line.substr(0, line.find(' '));
  }
  std::string out;
  for (i = 0; i < program.size(); ++i) {
    out += program[i];
    // Two percent signs become one; a single one stays as it is.
    if (program[i] == '%' && i + 1 < program.size() && program[i + 1] == '%') ++i;
  }
  return out;
}

}  // namespace

std::string autostartFolder() {
  const QByteArray config = qgetenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored like an unset one. Both results end in a slash because
  // entryPath appends the name directly.
  if (!config.isEmpty() && config.startsWith('/')) return config.toStdString() + "/autostart/";
  return qgetenv("HOME").toStdString() + "/.config/autostart/";
}

std::string autostartProgram(const std::string& name) {
  const OwnFile file = openOwnFile(entryPath(name), O_RDONLY);
  std::string bytes;
  if (!file.isOpen() || !readAll(file.descriptor(), bytes)) return {};
  bool inEntry = false;
  for (const QByteArray& raw : QByteArray::fromStdString(bytes).split('\n')) {
    const QByteArray line = raw.trimmed();
    // Other groups, such as desktop actions, may hold Exec lines of their own, so only the main
    // group counts, and its first Exec wins.
    if (line.startsWith('[')) inEntry = line == "[Desktop Entry]";
    else if (inEntry && line.startsWith("Exec="))
      return programOfExecLine(line.mid(5).toStdString());
  }
  return {};
}

void setAutostartProgram(const std::string& name, const std::string& program) {
  // A line break would end the value and start another key in the entry, and a slash in the name
  // would point outside the folder. Both are refused before anything is created.
  if (program.find_first_of("\r\n") != std::string::npos || name.find_first_of("\r\n/") != std::string::npos)
    throw ProfileError("autostart entry refused for " + program);
  if (!makePrivateFolders(autostartFolder())) throw ProfileError("cannot create " + autostartFolder());
  const std::string entry = "[Desktop Entry]\nType=Application\nName=" + name +
                            "\nExec=" + desktopExecLine(program) + "\nX-GNOME-Autostart-enabled=true\n";
  try {
    // The desktop reads the entry; no one but its owner may change what it starts.
    replaceFileAtomically(entryPath(name), entry, 0644, nullptr, FileContent::Public);
  } catch (const FileWriteError& e) {
    throw ProfileError(e.what());
  }
}

void removeAutostart(const std::string& name) {
  // The result is ignored, so removing an entry that does not exist passes silently.
  QFile::remove(QFile::decodeName(QByteArray::fromStdString(entryPath(name))));
}

}  // namespace platform
