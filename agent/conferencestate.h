#pragma once

#include <optional>
#include <string>

#include "foundation/colors.h"

class TAM;

// What the conference commands and dialogs share: the warning line's two
// kinds of text, the texts of the conference senders' results, and where
// the installed programs are.
namespace conference {

inline constexpr foundation::BgrColor kWarningRed = 0x4040FF;

// A text of the current language in the warning line: red for a refusal or
// an error, black for progress.
void Warn(TAM& am, int textId);
void Inform(TAM& am, int textId);

// Either session waits for the user's answer to an invitation (presence 7).
bool AnyWaitsForInvitationReply(TAM& am);

// The warning line after a call request or an invitation into the running
// conference: `sentText` in black for 0 (none when negative), `nobodyText` in
// red for -2, the shared texts in red for the other refusals.
void ShowCallRequestResult(TAM& am, int result, int sentText, int nobodyText);

// The four status submenus, switched off while a call was being asked for.
void EnableStatusMenus(TAM& am);

// `windowsPath` ("Client\\ClientZT.exe") inside the installation folder, when
// it is an executable file there.
std::optional<std::string> InstalledProgram(const std::string& installFolder, const std::string& windowsPath);
inline constexpr const char* kMediaClient = "Client\\ClientZT.exe";
inline constexpr const char* kConfigurator = "Client\\Setuvia.exe";

}  // namespace conference
