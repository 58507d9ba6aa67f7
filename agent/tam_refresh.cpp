// The main window's menus, buttons and panels refreshed by state.
#include <QTableWidget>

#include "agent/tam.h"

std::unique_ptr<StringList> TAM::GetSelectedUserID(QTableWidget* grid) {
  if (!grid) return nullptr;
  auto ids = std::make_unique<StringList>();
  try {
    for (int row = 0; row < grid->rowCount(); ++row) {
      const QTableWidgetItem* cell = grid->item(row, 2);
      const bool selected = grid->selectionModel()->isRowSelected(row, QModelIndex());
      if (selected && cell && !cell->text().isEmpty()) ids->push_back(cell->text().toStdString());
    }
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.GetSelectedUserID()", 5);
  }
  return ids;
}

// Built with their feature; until then each does nothing.
void TAM::UpdateGUIonState(bool) {}
void TAM::DefineMsgPage(bool) {}
void TAM::UpdatePanelsOnState(bool) {}
void TAM::UpdateChatOnState(bool) {}
void TAM::UpdateMenuonSelection() {}
void TAM::UpdateMenuBySelectAndStatus(bool, bool, bool, bool, bool, int, int, int) {}
void TAM::UpdateMenuAllDisabled() {}
void TAM::UpdateMenuOnlyGrpAndRemoveEnabled() {}
void TAM::ClearAllGrid() {}
void TAM::MyShow(bool) {}
