// The contact search.
#include "agent/tam.h"

// Built with their feature; until then each does nothing.
void TAM::NameSearchChange() {}
void TAM::NameSearchKeyUp(int) {}
void TAM::SearchTmrTimer() {}
void TAM::SEARCHClick() {}
void TAM::grid_search_newClickCell(QObject*, int, int) {}
void TAM::SearchPagerExit() {}
void TAM::ClearSearchBtnClick() {}
