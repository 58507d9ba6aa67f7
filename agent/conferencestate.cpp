/*
 * Puts outcome texts in the current language on the agent's call line, turns the result codes of
 * call requests into such texts, and answers a few questions the conference code asks about
 * sessions, menus and program files.
 */
#include "agent/conferencestate.h"

#include <QAction>
#include <QFileInfo>

#include "agent/tam.h"
#include "foundation/texts.h"
#include "platform/paths.h"

namespace conference {

void Warn(TAM& am, int textId) { am.SetCallOutcome(TLanguageText::Message(textId), kWarningRed); }

void Inform(TAM& am, int textId) { am.SetCallOutcome(TLanguageText::Message(textId), foundation::clBlack); }

bool AnyWaitsForInvitationReply(TAM& am) { return am.PerSession(1).FMYState == 7 || am.PerSession(2).FMYState == 7; }

void ShowCallRequestResult(TAM& am, int result, int sentText, int nobodyText) {
  switch (result) {
    // With a negative sentText the earlier text on the line stays.
    case 0:
      if (sentText >= 0) Inform(am, sentText);
      return;
    case -1: return Warn(am, 108);
    case -2: return Warn(am, nobodyText);
    case -3: return Warn(am, 139);
    case -4: return Warn(am, 140);
    case -5: return Warn(am, 141);
    case -6: return Warn(am, 142);
    // Codes outside 0 to -6 leave the line as it stands.
    default: return;
  }
}

void EnableStatusMenus(TAM& am) {
  for (const char* name : {"ChangeOnlineStatus_m", "ChangeOnlineStatus_mA", "ChangeStatus_P", "ChangeStatus_PA"})
    if (QAction* item = am.Action(name)) item->setEnabled(true);
}

std::optional<std::string> InstalledProgram(const std::string& installFolder, const std::string& windowsPath) {
  // Tested first, because back() below is undefined on an empty string.
  if (installFolder.empty()) return std::nullopt;
  std::string program = installFolder;
  if (program.back() != '/') program += '/';
  program += platform::toLinuxPath(windowsPath);
  // A folder or a file without execute permission counts as not installed.
  const QFileInfo file(QString::fromStdString(program));
  if (!file.isFile() || !file.isExecutable()) return std::nullopt;
  return program;
}

}  // namespace conference
