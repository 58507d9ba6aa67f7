// Fonts, languages and the page pictures of the main window.
#include <algorithm>

#include "agent/tam.h"
#include "foundation/texts.h"

void TAM::UpdateGuiForSelectedLanguage(int language) {
  if (!_ContactHnd || !_IniMngKOVE) return;
  const int column = std::min(language, language::German);
  // The captions of the contact tree's status filter, in its order.
  StatusToShow.clear();
  for (int id : {131, 287, 70, 71, 123, 124, 111, 110}) StatusToShow << MSG_LKoveMsgStr(id, column);
}

// Built with their feature; until then each does nothing.
void TAM::SetGUI() {}
void TAM::UpdateSearchTabWithCorrectFont() {}
void TAM::UpdateLostCallTabWithCorrectFont() {}
void TAM::LoadArabicMenu() {}
void TAM::UserPagerShow() {}
void TAM::CallPagerShow() {}
void TAM::SessionPagerShow() {}
