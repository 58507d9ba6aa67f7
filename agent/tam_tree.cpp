// The contact tree's interaction and status filter.
#include <QAbstractItemDelegate>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>

#include <charconv>
#include <unordered_set>

#include "agent/contacthandler.h"
#include "agent/contactview.h"
#include "agent/dialogs/chatkove.h"
#include "agent/dialogs/insertgrp.h"
#include "agent/dialogs/invrecv.h"
#include "agent/desktopshell.h"
#include "agent/forms.h"
#include "agent/plainhint.h"
#include "agent/statuspanel.h"
#include "agent/tam.h"
#include "agent/typedtext.h"
#include "foundation/texts.h"
#include "foundation/utility.h"
#include "platform/codepage.h"

using contactview::TContactFilter;

namespace {

// The filter items of the "Show" submenu, by filter value.
struct ShowFilter {
  int filter;
  // The object name by which Action() finds the menu item, so it must match the name given there.
  const char* item;
  int captionIndex;  // into StatusToShow
};

const ShowFilter kShowFilters[] = {
    {0, "ShowNotConn_PM", 7},
    {1, "ShowAva_PM", 2},
    {2, "ShowDnd_PM", 3},
    {3, "ShowInConf_PM", 6},
    {101, "ShowNotPres_PM", 4},
    {102, "ShowBusy_PM", 5},
    {contactview::kShowConnected, "ShowConn_PM", 1},
};
// Kept out of the table because it is also the fallback of ShowFilterOf. Code that goes through
// all filter items must handle it separately, as SelectShowFilter does.
const ShowFilter kShowAllFilter{contactview::kShowAll, "ShowAll_PM", 0};

// Never fails: a value that is not in the table, such as 55, gives the show-all entry with caption
// 0.
const ShowFilter& ShowFilterOf(int filter) {
  for (const ShowFilter& f : kShowFilters)
    if (f.filter == filter) return f;
  return kShowAllFilter;
}

// A stored group as the rebuild reads it: its unescaped name, kind and
// members, and the contacts it is to show.
struct StoredGroup {
  std::string name;
  bool main = false;
  std::unordered_set<std::int32_t> members;
  // Stays null until the first contact to be shown in this group is found.
  TMyTreeNode* node = nullptr;
  std::vector<TContactHandler::UserRow> rows;
};

// An entry holds the escaped name at 0, the kind at 1 and the member ids from 3 on. Every entry
// must have at least its name, since index 0 is read without a test.
std::vector<StoredGroup> ReadStoredGroups(TIniMngKOVE& settings) {
  std::vector<StoredGroup> groups;
  for (const StringList& entry : settings.GetAllGroups()) {
    StoredGroup group;
    group.name = UT_QvHovrel_unescape(entry[0]);
    group.main = entry.size() > 1 && entry[1] == "M";
    for (std::size_t i = 3; i < entry.size(); ++i) {
      std::int32_t id = 0;
      const std::string& text = entry[i];
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
      // The whole text must be a number that fits 32 bits. "12x", an empty text or a number too
      // large is skipped without a message, and a repeated id counts once.
      if (error == std::errc() && end == text.data() + text.size()) group.members.insert(id);
    }
    groups.push_back(std::move(group));
  }
  return groups;
}

// The status texts a contact's hint reads, by tree picture.
int HintTextId(int imageIndex) {
  switch (imageIndex) {
    case 1: return 110;
    case 2: return 70;
    case 3: return 111;
    case 4: return 71;
    case 5: return 123;
    case 6: return 124;
    default: return -1;
  }
}

// Every "&" shown as itself in a menu caption.
QString MenuCaption(const std::string& name) {
  // Qt takes a single "&" as the mark of a shortcut letter and does not draw it, so "R&D" has to
  // be passed as "R&&D".
  return platform::fromCodePage(name).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

constexpr int kDragClickSlack = 2;  // pixels a click may move and stay a click
constexpr int kScrollEdge = 14;     // pixels from the top or bottom that scroll a drag

// The tree's mouse, key, drag and hint events, handed to the main window's
// handlers. The view keeps its own handling of everything but the drop,
// which the main window makes through the contact model.
class TreeEvents : public QObject {
 public:
  // The filter sits on two objects because keys arrive at the tree and mouse, drag and hint events
  // at its viewport. Mouse tracking delivers moves without a pressed button, which the hints need.
  // The tree is the parent and deletes the filter.
  TreeEvents(TAM& am, QTreeWidget& tree) : QObject(&tree), am_(am), tree_(tree) {
    tree.installEventFilter(this);
    tree.viewport()->installEventFilter(this);
    tree.viewport()->setMouseTracking(true);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &tree_) return keyEvent(event);
    switch (event->type()) {
      case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        am_.tree_gestioneMouseDown(mouse->button(), mouse->position().toPoint());
        return false;
      }
      case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The view's own selection first; the handler then has the last word.
        tree_.viewport()->removeEventFilter(this);
        QCoreApplication::sendEvent(tree_.viewport(), event);
        tree_.viewport()->installEventFilter(this);
        am_.tree_gestioneMouseUp(mouse->button(), mouse->modifiers(), mouse->position().toPoint());
        return true;
      }
      case QEvent::MouseMove:
        am_.tree_gestioneMouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
        return false;
      case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(event);
        // Shows the text that tree_gestioneMouseMove set on the tree. The event is consumed in
        // both cases, so the view does not put up a hint of its own.
        if (tree_.toolTip().isEmpty()) QToolTip::hideText();
        else QToolTip::showText(help->globalPos(), tree_.toolTip(), &tree_);
        return true;
      }
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (am_.tree_gestioneDragOver(drag->source(), drag->position().toPoint())) {
          // Reported as a copy although contacts are moved: after a move action the source view
          // removes the dragged rows itself, and here the contact model does that work.
          drag->setDropAction(Qt::CopyAction);
          drag->accept();
        } else {
          drag->ignore();
        }
        return true;
      }
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // The source is tested again at the drop. That test can start the scroll timer when the
        // drop is near an edge, so tree_gestioneEndDrag must follow it.
        if (am_.tree_gestioneDragOver(drop->source(), drop->position().toPoint())) {
          drop->setDropAction(Qt::CopyAction);
          drop->accept();
          am_.tree_gestioneDragDrop(drop->position().toPoint());
        } else {
          drop->ignore();
        }
        am_.tree_gestioneEndDrag();
        return true;
      }
      case QEvent::DragLeave:
        am_.tree_gestioneEndDrag();
        return false;  // the view ends its drag state
      default:
        return false;
    }
  }

 private:
  // A key press is kept from the view only when tree_gestioneKeyDown returns true. Releases that
  // come from a held key repeating are dropped, so the handler sees just the real one.
  bool keyEvent(QEvent* event) {
    if (event->type() == QEvent::KeyPress)
      return am_.tree_gestioneKeyDown(static_cast<QKeyEvent*>(event)->key());
    if (event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent*>(event)->isAutoRepeat())
      am_.tree_gestioneKeyUp(static_cast<QKeyEvent*>(event)->key());
    return false;
  }

  // Plain references: the tree owns this object, and the main window must live at least as long as
  // the tree.
  TAM& am_;
  QTreeWidget& tree_;
};

// A left click on a control that has no click of its own.
class Clicks : public QObject {
 public:
  // The control is the parent, so a Clicks object is created with new and needs no further care.
  // Events are passed on, and the control still handles them itself.
  Clicks(QWidget& control, std::function<void()> onClick) : QObject(&control), onClick_(std::move(onClick)) {
    control.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
      onClick_();
    return false;
  }

 private:
  std::function<void()> onClick_;
};

}  // namespace

void TAM::CreateContactHandler() {
  _ContactHnd = new TContactHandler(_IniMngKOVE.get(), this);
  _ContactHnd->SetOnServerLog([this](const TSysLog& record) { OnLog(record); });
  _ContactHnd->SetOnUserGroup([this](int op, int last, const std::string& group, std::unique_ptr<StringList> ids) {
    OnUserGroup(op, last, group, ids);
  });
  // The session is read at each call, not copied, so the handler follows when _CPortalSlave
  // changes to another session.
  _ContactHnd->SetCurrentSession([this] { return _CPortalSlave; });
  TContactHandler::PrepareView(*tree_gestione);
  _ContactHnd->SetContactView(tree_gestione);
  QList<QIcon> pictures;
  // The order of TreeImgL is kept, because nodes name their picture by its index.
  for (int i = 0; i < TreeImgL.Count(); ++i) pictures.push_back(QIcon(TreeImgL.At(i)));
  _ContactHnd->SetImages(pictures);

  BindSearchPage();
  new TreeEvents(*this, *tree_gestione);
  // Both request counters open their lists.
  new Clicks(*IRecv, [this] { IRecvClick(); });
  new Clicks(*ISend, [this] { ISendClick(); });
  for (QLabel* counter : {IRecv, ISend}) counter->setCursor(Qt::PointingHandCursor);
  new Clicks(*AgentToFilter, [this] { AgentToFilterClick(); });
  connect(tree_gestione, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    // The menu's entries are adapted to the selection before it opens.
    tree_gestioneContextPopup(pos);
    UserSelMenu->popup(tree_gestione->viewport()->mapToGlobal(pos));
  });
  connect(ScrollTV, &QTimer::timeout, this, [this] { ScrollTVTimer(); });
  // The end of an in-place rename: the editor wrote the typed name into the
  // node, whose name in the model is still the old one. (The model changes
  // a group's text only together with its name.)
  connect(tree_gestione, &QTreeWidget::itemChanged, &_treeEditing, [this](QTreeWidgetItem* item, int column) {
    const TMyTreeNode* node = TMyTreeNode::From(item);
    if (column != 0 || !node || !node->IsAGroupNode() || item->text(0) == platform::fromCodePage(node->Name()))
      return;
    // A copy, because tree_gestioneEdited takes the name by reference and writes back the one that
    // was finally accepted.
    QString typed = item->text(0);
    tree_gestioneEdited(item, typed, true);
  });
  // Qt's delegate commits the text before it closes the editor. An accepted change has therefore
  // passed through itemChanged already, where tree_gestioneEdited cleared _editmode; if it is
  // still set here, no new name was committed.
  connect(tree_gestione->itemDelegate(), &QAbstractItemDelegate::closeEditor, &_treeEditing, [this] {
    if (!_ContactHnd) return;
    // Escape, or Enter on the old name: nothing was renamed.
    if (_editmode) {
      _ContactHnd->DeselectAllNode();
      UpdateMenuAllDisabled();
      _editmode = false;
    }
    _ContactHnd->ReadOnlyChange(true);
  });
}

// Clears every mark and then sets one, so exactly one item is checked. _showingpref keeps the
// value as given, even when it is unknown and the show-all item is marked in its place.
void TAM::SelectShowFilter(int filter) {
  for (const ShowFilter& f : kShowFilters) Action(f.item)->setChecked(false);
  Action(kShowAllFilter.item)->setChecked(false);
  _showingpref = filter;
  const ShowFilter& shown = ShowFilterOf(filter);
  _StatusContactCnt = shown.captionIndex;
  Action(shown.item)->setChecked(true);
  Contactst->setText(StatusToShow.value(_StatusContactCnt));
}

void TAM::ShowAllAfterSignIn() {
  if (!_ContactHnd || !_CPortalSlave || !Chat_Kove || !_IniMngKOVE) return;
  try {
    SelectShowFilter(contactview::kShowAll);
    _ContactHnd->ClearUserInAllGroup(false);
    _ContactHnd->DeselectAllNode();
    UpdateMenuAllDisabled();
    // Marks the fill as owed. AddUserToPrefList clears the mark, so if another call fills the tree
    // before the timer fires, the timer does nothing and the work is not done twice.
    _treeFillDue = true;
    QTimer::singleShot(0, this, [this] {
      if (_treeFillDue) AddUserToPrefList(_showingpref);
    });
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.AddUserToPrefList(2)", 5);
  }
}

// Rebuilds the tree in steps: select the filter, empty the groups, gather the matching contacts as
// rows for each stored group, then insert each group's rows in one call. Sorting comes last, when
// all nodes exist.
void TAM::AddUserToPrefList(int filter) {
  if (!_ContactHnd || !_CPortalSlave || !Chat_Kove || !_IniMngKOVE) return;
  try {
    _treeFillDue = false;
    SelectShowFilter(filter);
    // Status and text are tested by two filters: this one runs on the contact itself, the other on
    // the display name, which is worked out only for contacts that pass here.
    const TContactFilter status(ShowFilterOf(filter).filter, QString());
    const serverlink::TKOVEAgentPrefPool* pool = _CPortalSlave->GetKOVEAgentPrefList();
    // A session without a contact list counts as having none, and shownAt, which uses the pool
    // without a test, is then never called.
    const int count = pool ? pool->GetCount() : 0;
    auto shownAt = [&](int i) -> const serverlink::TKOVEAgentPref* {
      const serverlink::TKOVEAgentPref* contact = pool->GetKOVEAgentPrefByOrdId(i);
      return contact && status.PassesStatus(contact->GetStatus()) ? contact : nullptr;
    };
    bool any = false;
    // Stops at the first match; the answer only decides whether the rest is worth doing. The
    // groups are emptied either way, so a filter that matches nobody leaves no old contacts
    // behind.
    for (int i = 0; i < count && !any; ++i) any = shownAt(i) != nullptr;
    _ContactHnd->ClearUserInAllGroup(false);
    if (!any) return;

    const TContactFilter text(contactview::kShowAll, AgentToFilter->text());
    const bool terminals = _CPortalSlave->EnableCompUseH323GW();
    std::vector<StoredGroup> groups = ReadStoredGroups(*_IniMngKOVE);
    for (int i = 0; i < count; ++i) {
      const serverlink::TKOVEAgentPref* contact = shownAt(i);
      if (!contact) continue;
      const auto shownName = contactview::ContactDisplayName(*contact, _usesurname, _IniMngKOVE->contactsortby);
      if (!text.PassesText(shownName.name)) continue;
      const auto picture = contactview::PictureFor(contact->GetStatus(), terminals && contact->HasSiglaH323());
      // A status without a picture keeps the contact out of the tree altogether.
      if (!picture) continue;
      for (StoredGroup& group : groups) {
        try {
          // There is no break after a match: a contact stored in two groups gets a row in both.
          // Groups with a blank name are passed over.
          if (UT_trim(group.name).empty() || !group.members.count(contact->GetDbId())) continue;
          // The node is requested with the group's first matching contact, so stored groups
          // without one are not inserted by this rebuild.
          if (!group.node) group.node = _ContactHnd->InsertGroupWithIni(group.name, group.main, false);
          if (group.node)
            group.rows.push_back(
                {shownName.name, shownName.surname, contact->GetDbId(), contact->GetStatus(), *picture});
        } catch (const std::exception& e) {
          LogException(e);
          LogMsg("ERROR in TAgentKove.AddUserToPrefList(1)", 5);
        }
      }
    }
    for (StoredGroup& group : groups) {
      try {
        // The rows are moved out, so group.rows must not be used afterwards. Each group has its
        // own try, and one that fails does not keep the others from being filled.
        if (group.node) _ContactHnd->InsertUsers(std::move(group.rows), group.node);
      } catch (const std::exception& e) {
        LogException(e);
        LogMsg("ERROR in TAgentKove.AddUserToPrefList(1)", 5);
      }
    }
    _ContactHnd->NodeSortByName(true);
    _ContactHnd->DeselectAllNode();
    UpdateMenuAllDisabled();
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.AddUserToPrefList(2)", 5);
  }
}

void TAM::tree_gestioneContextPopup(const QPoint& pos) {
  if (!_ContactHnd) return;
  try {
    if (!_ContactHnd->IsNodeSelectedByCoord(pos.x(), pos.y())) {
      // The selected node is read before DeselectAllNode, which would lose it. The selection then
      // shrinks to this one node, so the menu does not act on several nodes when the click was
      // outside them.
      TMyTreeNode* current = _ContactHnd->GetSelectedNode();
      _ContactHnd->DeselectAllNode();
      _ContactHnd->ForceSelectedNodeByNode(current);
    }
    auto* moveTo = findChild<QMenu*>(QStringLiteral("MoveTo_PM"));
    // The submenu is built anew each time, since groups may have come or gone. clear() also
    // deletes the old actions, which belong to the menu, and their connections end with them.
    moveTo->clear();
    moveTo->menuAction()->setEnabled(false);
    const std::string unique = _ContactHnd->SelectUniqueParent();
    // Text 74 is used when the selection has no single parent group or that group is the one of
    // all contacts. Otherwise it is 329 for fewer than two selected users and 330 for more.
    int removeText = 74;
    if (!unique.empty() && !isAllContactsName(platform::fromCodePage(unique)))
      removeText = _ContactHnd->GetSelectedUserCount() < 2 ? 329 : 330;
    Action("RemoveFromContact_PM")->setText(MSG_LKoveMsgStr(removeText, lang));
    for (const std::string& name : _ContactHnd->GetGroupList(false)) {
      const std::string trimmed = UT_trim(name);
      // Leaves out blank names and the group the selection is already in. SelectUniqueParent
      // returns a group key, so the name must go through GroupKey before the comparison.
      if (trimmed.empty() || TContactHandler::GroupKey(trimmed) == unique) continue;
      QAction* item = moveTo->addAction(QIcon(groupimagepopup), MenuCaption(name));
      connect(item, &QAction::triggered, this, [this, item] { MoveTo_PMClick(item); });
    }
    UpdateMenuonSelection();
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.tree_gestioneContextPopup()", 5);
  }
}

void TAM::tree_gestioneMouseDown(Qt::MouseButton button, const QPoint& pos) {
  if (button != Qt::LeftButton) return;
  // The place of the press is kept for tree_gestioneMouseUp, which tells a click from a drag by
  // the distance.
  _dragX = pos.x();
  _dragY = pos.y();
}

void TAM::tree_gestioneMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& pos) {
  if (!_ContactHnd) return;
  try {
    // While the new group's name box is open, a click in the tree only dismisses it and discards
    // the typed name; the selection is not changed here.
    if (InsertGRP && InsertGRP->isVisible()) {
      InsertGRP->GrpName->clear();
      InsertGRP->close();
      UpdateMenuonSelection();
      return;
    }
    // Up to two pixels each way still count as a click. Pressed at (40, 100), a release at (42,
    // 101) selects, while one at (43, 100) ends a drag and leaves the selection alone.
    if (button == Qt::LeftButton &&
        (std::abs(pos.x() - _dragX) > kDragClickSlack || std::abs(pos.y() - _dragY) > kDragClickSlack))
      return;
    if (_editmode) {
      _editmode = false;
      return;
    }
    TMyTreeNode* node = _ContactHnd->GetNodeByCoord(pos.x(), pos.y());
    const bool shift = modifiers & Qt::ShiftModifier || _shiftdown;
    const bool ctrl = modifiers & Qt::ControlModifier || _ctrldown;
    // A plain left click reduces a multiple selection to the clicked node. A right click does so
    // only outside the selection, so the context menu can still act on all selected nodes. With
    // Shift or Ctrl the view's own selection stands.
    if (node && !shift && !ctrl &&
        (button == Qt::LeftButton || (button == Qt::RightButton && !_ContactHnd->IsNodeSelected(node)))) {
      _ContactHnd->DeselectAllNode();
      _ContactHnd->ForceSelectedNodeByNode(node);
    }
    UpdateMenuonSelection();
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.tree_gestioneMouseUp()", 5);
  }
}

bool TAM::tree_gestioneKeyDown(int key) {
  // Enter is consumed so the view does not act on it as well. During a rename it is left to the
  // editor, which needs it to finish.
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !_editmode) {
    tree_gestioneDblClick(true);
    return true;
  }
  if (key == Qt::Key_Shift) _shiftdown = true;
  else if (key == Qt::Key_Control) _ctrldown = true;
  return false;
}

void TAM::tree_gestioneKeyUp(int key) {
  if (!_ContactHnd) return;
  try {
    const bool enterOrEscape = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
    if (_editmode) {
      // During a rename the other keys belong to the typed text; Delete, for one, must not remove
      // a contact.
      if (!enterOrEscape) return;
      _ContactHnd->DeselectAllNode();
      UpdateMenuAllDisabled();
      _editmode = false;
      return;
    }
    switch (key) {
      case Qt::Key_Escape:
        _ContactHnd->DeselectAllNode();
        UpdateMenuAllDisabled();
        break;
      case Qt::Key_Delete: RemoveFromContact_PMClick(); break;
      case Qt::Key_Shift: _shiftdown = false; break;
      case Qt::Key_Control: _ctrldown = false; break;
      case Qt::Key_Up:
      // The view moved the selection when the key was pressed, so on release the menu can be
      // matched to the new node.
      case Qt::Key_Down: UpdateMenuonSelection(); break;
      default: break;
    }
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAM.tree_gestioneKeyUp()", 5);
  }
}

void TAM::tree_gestioneDblClick(bool fromKey) {
  if (!_ContactHnd) return;
  try {
    TMyTreeNode* node = TMyTreeNode::From(tree_gestione->currentItem());
    if (!node) return;
    if (node->IsAUserNode()) {
      SendMessageToOne_PMClick();
      return;
    }
    _ContactHnd->ReadOnlyChange(true);
    // Only an empty group that is not a main group goes into rename; one with contacts just opens
    // or closes.
    if (!node->IsMainGroupNode() && node->childCount() == 0) RenameGrp_PMClick();
    // Only for the Enter key: on a mouse double click the tree view by default opens or closes the
    // node itself, and a second toggle would undo that.
    if (fromKey) node->setExpanded(!node->isExpanded());
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.tree_gestioneDblClick()", 5);
  }
}

bool TAM::tree_gestioneDragOver(QObject* source, const QPoint& pos) {
  // Only drags that began in this tree are accepted; a drag from elsewhere is refused before it
  // can start the scrolling.
  if (source != tree_gestione) return false;
  const bool nearTop = pos.y() <= kScrollEdge;
  if (nearTop || tree_gestione->viewport()->height() - pos.y() <= kScrollEdge) {
    // True means towards the top, as ScrollTVTimer steps back when it is set. In a viewport 300
    // high, y up to 14 scrolls up and y from 286 scrolls down.
    _scroll_down = nearTop;
    // Tested first because starting a running QTimer begins its interval again, and steady mouse
    // movement would then keep it from firing.
    if (!ScrollTV->isActive()) ScrollTV->start();
  } else {
    ScrollTV->stop();
  }
  return true;
}

void TAM::ScrollTVTimer() {
  QScrollBar* bar = tree_gestione->verticalScrollBar();
  bar->triggerAction(_scroll_down ? QAbstractSlider::SliderSingleStepSub : QAbstractSlider::SliderSingleStepAdd);
}

void TAM::tree_gestioneEndDrag() { ScrollTV->stop(); }

void TAM::tree_gestioneDragDrop(const QPoint& pos) {
  if (!_ContactHnd || !_CPortalSlave) return;
  try {
    TMyTreeNode* target = _ContactHnd->GetNodeByCoord(pos.x(), pos.y());
    // A drop on a contact counts as a drop on its group.
    if (target && target->IsAUserNode()) target = _ContactHnd->GetParentNode(target);
    if (!target) {
      _ContactHnd->EndDrag();
      return;
    }
    // With groups kept on the server the move is handed over as a server operation; otherwise the
    // model moves the nodes directly.
    if (_CPortalSlave->GroupOnServer()) _ContactHnd->MoveSelectedNodeToServer(target);
    else _ContactHnd->MoveSelectedNodeToTarget(target, nullptr);
    _ContactHnd->DeselectAllNode();
    UpdateMenuAllDisabled();
    _ContactHnd->EndDrag();
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.tree_gestioneDragDrop()", 5);
  }
}

// Ends a rename. newName goes in as typed and comes out as the name that stands, either the
// accepted one or the old one. Every normal path leaves through close(), which sorts the groups,
// ends the edit mode and makes the tree read-only again.
void TAM::tree_gestioneEdited(QTreeWidgetItem* item, QString& newName, bool fromTree) {
  if (!_ContactHnd || !_IniMngKOVE) return;
  // The node's text changes below; that is no new edit.
  const QSignalBlocker quiet(tree_gestione);
  auto close = [this] {
    _ContactHnd->NodeSortByName(true);
    _editmode = false;
    _ContactHnd->ReadOnlyChange(true);
    _ContactHnd->DeselectAllNode();
    UpdateMenuAllDisabled();
  };
  try {
    TMyTreeNode* node = TMyTreeNode::From(item);
    if (!node) return close();
    const std::string old = UT_trim(node->Name());
    auto keepOld = [&] {
      newName = platform::fromCodePage(old);
      node->setText(0, newName);
    };
    std::string name = UT_trim(platform::toCodePage(newName));
    if (name.empty() || !typedtext::Carried(tree_gestione, newName, lang)) {
      keepOld();
      return close();
    }
    name = UT_trim(UT_dump(name, 64));
    newName = platform::fromCodePage(name);
    // A name that is already a group, or that of the group of all contacts, is refused, and the
    // old one returns to the node.
    if (_ContactHnd->ExistGroup(name) || isAllContactsName(newName)) {
      keepOld();
      return close();
    }
    if (_CPortalSlave && _CPortalSlave->GroupOnServer() && fromTree) {
      // The name shows until the server's answer renames the group.
      node->setText(0, newName);
      try {
        _CPortalSlave->send_KOVE_MNG_GROUP_HANDLEGRP(old, name, 4);
      } catch (const std::exception& e) {
        LogException(e);
        LogMsg("ERROR in TCPortalSlave.send_KOVE_MNG_GROUP_HANDLEGRP()", 5);
      }
    } else if (_IniMngKOVE->RenameGroup(UT_QvHovrel_escape(old), UT_QvHovrel_escape(name), false)) {
      // The node gets its new name only after the settings have accepted the rename, so tree and
      // file agree; if they refuse, the old name is put back.
      _ContactHnd->SetGroupName(node, name);
    } else {
      keepOld();
    }
    close();
  } catch (const std::exception& e) {
    // Even after a failure the tree must leave the edit mode, or later clicks and keys would be
    // taken as part of the rename. The inner try keeps a second failure from hiding the first one
    // in the log.
    _editmode = false;
    try {
      _ContactHnd->ReadOnlyChange(true);
    } catch (const std::exception& inner) {
      LogException(inner);
      LogMsg("ERROR in TAgentKove.tree_gestioneEdited(): ReadOnlyChange()", 5);
    }
    LogException(e);
    LogMsg("ERROR in TAgentKove.tree_gestioneEdited()", 5);
  }
}

void TAM::tree_gestioneMouseMove(const QPoint& pos) {
  if (!_ContactHnd) return;
  TMyTreeNode* node = _ContactHnd->GetNodeByCoord(pos.x(), pos.y());
  if (!node) {
    tree_gestione->setToolTip({});
    QToolTip::hideText();
    return;
  }
  // Nothing to do while the mouse stays on the same node with the same picture. A changed picture
  // means another status, so the hint is then built again.
  if (node == _lastHintNode && node->ImageIndex() == _lastHintII) return;
  QToolTip::hideText();
  // Over the picture or the text, not the branch or the empty rest of the row.
  const QRect row = tree_gestione->visualItemRect(node);
  // The icon's width, 8 pixels and the width of the text. With the row at 20, an icon of 16 and a
  // text of 60, the end is 104: x = 104 still gives the hint, 105 does not.
  const int textEnd = row.left() + tree_gestione->iconSize().width() + 8 +
                      tree_gestione->fontMetrics().horizontalAdvance(node->text(0));
  if (pos.x() < row.left() || pos.x() > textEnd) {
    tree_gestione->setToolTip({});
    return;
  }
  _lastHintNode = node;
  _lastHintII = node->ImageIndex();
  // For Arabic the status word is taken from the English texts.
  const int column = lang == language::Arabic ? language::English : lang;
  QString hint = node->text(0);
  if (const int id = HintTextId(node->ImageIndex()); id >= 0)
    hint += QStringLiteral(": ") + MSG_LKoveMsgStr(id, column).toLower();
  if (node->text(0).size() == 16 && hint.size() == 31) hint += QStringLiteral("  ");
  tree_gestione->setToolTip(PlainHint(hint));
}

// A group without contacts has no open or closed state to show: the tree
// reports its expansion all the same, and the stored state must not follow.
void TAM::tree_gestioneCollapsed(QTreeWidgetItem* node) {
  if (!node || node->childCount() == 0) return;
  try {
    ChangeGroupStatus(node, "C");
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.tree_gestioneCollapsed()", 5);
  }
}

void TAM::tree_gestioneExpanded(QTreeWidgetItem* node) {
  if (!node || node->childCount() == 0) return;
  try {
    ChangeGroupStatus(node, "O");
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.tree_gestioneExpanded()", 5);
  }
}

void TAM::InsertGroupKeyUp(const std::string& name) {
  if (!_ContactHnd || !_CPortalSlave) return;
  if (_CPortalSlave->GroupOnServer()) {
    // The new group is not put into the tree or the settings here; with groups on the server that
    // is left to the server operation.
    _ContactHnd->InsertGroupToServer(name);
    return;
  }
  // The settings file's list key is no group; the model refuses it in any case.
  if (TContactHandler::GroupKey(name) == "QVGROUPLIST=") return;
  _ContactHnd->InsertGroupWithIni(name, false, true);
  _ContactHnd->NodeSortByName(true);
}

void TAM::DeleteGrp_PMClick() {
  if (!_ContactHnd || !_CPortalSlave) return;
  // The names are gathered before the loop, so it does not depend on the selection, which changes
  // as groups disappear.
  const auto groups = _ContactHnd->GetSelectedGroup(false);
  if (!groups) return;
  for (const std::string& name : *groups) {
    if (_CPortalSlave->GroupOnServer()) _ContactHnd->DeleteGroupToServer(name);
    else _ContactHnd->DeleteGroupWithIni(name);
  }
}

void TAM::ChatTimerTimer() {
  // Worked out before the try, so the log names the intended picture. Each tick shows picture 1 or
  // 2 and flips the flag, so the two alternate.
  const int next = FChatBlinkFlag ? 1 : 2;
  try {
    StatusPanel(1)->SetImageIndex(FChatBlinkFlag ? 1 : 2);
    FChatBlinkFlag = !FChatBlinkFlag;
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.ChatTimerTimer(): OSBBottom.Panels[1].ImageIndex (" + std::to_string(next) + ")", 5);
  }
}

void TAM::StartChatBlinking() {
  _FW = true;
  // Until the window comes to the front.
  if (_shell) _shell->alert(this, 0);
}

void TAM::StopChatBlinking() {
  // Without a running blink no request is made, so this may be called at any time and more than
  // once.
  if (!_FW) return;
  _FW = false;
  // A short request replaces the open-ended one, which ends with it.
  if (_shell) _shell->alert(this, 1);
}
