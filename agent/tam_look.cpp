// Fonts, languages and the page pictures of the main window.
#include "agent/tam.h"

// Built with their feature; until then each does nothing.
void TAM::SetGUI() {}
void TAM::UpdateSearchTabWithCorrectFont() {}
void TAM::UpdateLostCallTabWithCorrectFont() {}
void TAM::LoadArabicMenu() {}
void TAM::UpdateGuiForSelectedLanguage(int) {}
void TAM::UserPagerShow() {}
void TAM::CallPagerShow() {}
void TAM::SessionPagerShow() {}
