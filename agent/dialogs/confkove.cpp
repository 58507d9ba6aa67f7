/*
 * Builds and runs the window that starts a conference, with topic and profile, a list of contacts
 * and a folding panel for outside guests. MakeACall decides which controls can be used; showing
 * the window runs FormShow, which puts in the stored topic and sets the call button. The rows
 * chosen in PrefList and the addresses held by _guests meet in CallButtonRule, which enables
 * StartConf, and in StartConfClick, which sends the request through the shown session. A sent
 * request changes the state of both connected sessions, and the window then empties itself and
 * closes.
 */
#include "agent/dialogs/confkove.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "agent/conferencestate.h"
#include "agent/dialogs/guestmaillist.h"
#include "agent/forms.h"
#include "agent/tam.h"
#include "agent/typedtext.h"
#include "foundation/colors.h"
#include "foundation/texts.h"
#include "platform/codepage.h"

namespace {

// The colours have blue in the high byte and red in the low one: 0xFFD7BE is blue FF, green D7 and
// red BE, a light blue.
constexpr foundation::BgrColor kSelection = 0xFFD7BE;
constexpr foundation::BgrColor kGrey = 0x808080;
constexpr int kClientWidth = 698;
// These heights are wishes, not limits: each resize takes the larger of the constant and the
// layout's minimum, so that larger fonts or longer translations are not cut off.
constexpr int kHeightWithGuests = 285;
constexpr int kHeightWithoutGuests = 255;
constexpr int kHeightExpanded = 420;
constexpr int kHeightCollapsed = 286;

}  // namespace

// The controls are built even without a main window, so the members can be used in either case.
// Texts, fonts and pictures need AM and are left out without it.
TConfKove::TConfKove() : TAgentForm("ConfKove", true) {
  BuildControls();
  FinishControls();
  if (!AM) return;
  Quietly([this] {
    // The red notices wait hidden until a state asks for them.
    TAM::SetLabelColour(QVIsOpen, conference::kWarningRed);
    TAM::SetLabelColour(NoAnon, conference::kWarningRed);
    QVIsOpen->hide();
    NoAnon->hide();
    Image1->setPixmap(SkinPicture(AM->symbolcallpath));
    UpdateGuiForSelectedLanguage(Lang);
    SetGUI();
    StartConf->setIcon(SkinIcon(AM->makecallenabledpath, AM->makecalldisabledpath, AM->makecallrolloverpath));
    ADD->setIcon(SkinIcon(AM->addanonimousenpath, AM->addanonimousdispath));
    _guests->SetRemovePicture(AM->deleteext);
  });
}

void TConfKove::BuildControls() {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 6);
  std::tie(TitlePanel, Image1, PanelTitle) = AddTitleBand(column);

  Panel1 = Named(new QWidget(this), "Panel1");
  auto* halves = new QHBoxLayout(Panel1);
  auto* left = new QVBoxLayout();
  ConferenceLbl = Named(new QLabel(Panel1), "ConferenceLbl");
  ParamBox = Named(new QGroupBox(Panel1), "ParamBox");
  auto* box = new QVBoxLayout(ParamBox);
  ParamPanel = Named(new QWidget(ParamBox), "ParamPanel");
  box->addWidget(ParamPanel);
  auto* grid = new QGridLayout(ParamPanel);
  conflbl = Named(new QLabel(ParamPanel), "conflbl");
  ConfName = Named(new QLineEdit(ParamPanel), "ConfName");
  ConfName->setMaxLength(128);
  Lengthlbl = Named(new QLabel(ParamPanel), "Lengthlbl");
  Length = Named(new QLineEdit(ParamPanel), "Length");
  // Five characters are just enough for 14400, the longest duration StartConfClick accepts.
  Length->setMaxLength(5);
  minutelbl = Named(new QLabel(ParamPanel), "minutelbl");
  Profilelbl = Named(new QLabel(ParamPanel), "Profilelbl");
  ProfileBox = Named(new QComboBox(ParamPanel), "ProfileBox");
  ProfileBox->setEditable(false);
  StartConf = Named(new QToolButton(ParamPanel), "StartConf");
  StartConf->setToolButtonStyle(Qt::ToolButtonIconOnly);
  StartConf->setIconSize(QSize(48, 48));
  StartConf->setAutoRaise(true);
  QVIsOpen = Named(new QLabel(ParamPanel), "QVIsOpen");
  QVIsOpen->setWordWrap(true);
  QVIsOpen->setAlignment(Qt::AlignCenter);
  grid->addWidget(conflbl, 0, 0);
  grid->addWidget(ConfName, 0, 1, 1, 2);
  grid->addWidget(Lengthlbl, 1, 0);
  grid->addWidget(Length, 1, 1);
  grid->addWidget(minutelbl, 1, 2);
  grid->addWidget(Profilelbl, 2, 0);
  grid->addWidget(ProfileBox, 2, 1, 1, 2);
  grid->addWidget(StartConf, 3, 0, 1, 3, Qt::AlignHCenter);
  grid->addWidget(QVIsOpen, 4, 0, 1, 3);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(5, 1);
  // The duration comes from the settings; the user does not see it.
  for (QWidget* w : std::initializer_list<QWidget*>{Lengthlbl, Length, minutelbl}) w->hide();
  left->addWidget(ConferenceLbl);
  left->addWidget(ParamBox, 1);
  auto* right = new QVBoxLayout();
  GuestLbl = Named(new QLabel(Panel1), "GuestLbl");
  // The columns are picture, name and id. CallButtonRule and SelectionColours read the name from
  // column 1, so the order must not change without them.
  PrefList = Named(new QTableWidget(0, 3, Panel1), "PrefList");
  PrefList->horizontalHeader()->hide();
  PrefList->verticalHeader()->hide();
  PrefList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  PrefList->setSelectionBehavior(QAbstractItemView::SelectRows);
  // In this mode a plain click adds a row to the choice or takes it out, with no modifier key, so
  // several contacts can be chosen one after the other.
  PrefList->setSelectionMode(QAbstractItemView::MultiSelection);
  PrefList->setShowGrid(false);
  // The id column is there for the program, not the user: 2 pixels, below
  // the header's usual minimum, so that it stays out of sight.
  PrefList->horizontalHeader()->setMinimumSectionSize(0);
  PrefList->setColumnWidth(0, 24);
  PrefList->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  PrefList->setColumnWidth(2, 2);
  PrefList->setMinimumWidth(242);
  right->addWidget(GuestLbl);
  right->addWidget(PrefList, 1);
  halves->addLayout(left, 1);
  halves->addLayout(right);
  column->addWidget(Panel1, 1);

  NoAnon = Named(new QLabel(this), "NoAnon");
  NoAnon->setAlignment(Qt::AlignCenter);
  column->addWidget(NoAnon);

  ExtUser = Named(new QFrame(this), "ExtUser");
  ExtUser->setFrameShape(QFrame::StyledPanel);
  auto* panel = new QVBoxLayout(ExtUser);
  panel->setContentsMargins(4, 2, 4, 4);
  auto* caption = new QHBoxLayout();
  ExtUserCaption = Named(new QLabel(ExtUser), "ExtUserCaption");
  ExtUserCaption->setCursor(Qt::PointingHandCursor);
  ExtUserCaption->installEventFilter(this);
  ExtUserButton = Named(new QToolButton(ExtUser), "ExtUserButton");
  ExtUserButton->setAutoRaise(true);
  caption->addWidget(ExtUserCaption, 1);
  caption->addWidget(ExtUserButton);
  panel->addLayout(caption);
  ExtUserBody = Named(new QWidget(ExtUser), "ExtUserBody");
  auto* body = new QGridLayout(ExtUserBody);
  body->setContentsMargins(0, 0, 0, 0);
  anonlbl = Named(new QLabel(ExtUserBody), "anonlbl");
  anoninfo = Named(new QLabel(ExtUserBody), "anoninfo");
  anoninfo->setWordWrap(true);
  NewMail = Named(new QLineEdit(ExtUserBody), "NewMail");
  ADD = Named(new QToolButton(ExtUserBody), "ADD");
  ADD->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  AnonList = Named(new QTableWidget(1, 2, ExtUserBody), "AnonList");
  body->addWidget(anonlbl, 0, 0, 1, 2);
  body->addWidget(anoninfo, 1, 0, 1, 2);
  body->addWidget(NewMail, 2, 0);
  body->addWidget(ADD, 2, 1);
  body->addWidget(AnonList, 3, 0, 1, 2);
  panel->addWidget(ExtUserBody, 1);
  column->addWidget(ExtUser);
  ExtUserBody->hide();

  // The list of guests works on controls made above, so it has to come after them. Through the
  // callback a change in the guests brings the call button up to date, as a change in the chosen
  // contacts does.
  _guests = new TGuestMailList(NewMail, ADD, AnonList, {ConfName, NewMail}, [this] { CallButtonRule(); });
  ADD->setEnabled(false);
  connect(StartConf, &QToolButton::clicked, this, [this] { StartConfClick(); });
  connect(ConfName, &QLineEdit::returnPressed, this, [this] {
    Quietly([this] {
      // Enter in the topic obeys the same rule as the button: while StartConf is disabled it does
      // nothing.
      if (StartConf->isEnabled()) StartConfClick();
    });
  });
  connect(Length, &QLineEdit::textChanged, this, [this] { Quietly([this] { LengthChange(); }); });
  Length->installEventFilter(this);
  connect(PrefList, &QTableWidget::cellPressed, this, [this] { Quietly([this] { PrefListMouseDown(); }); });
  connect(PrefList, &QTableWidget::cellClicked, this, [this] { PrefListMouseUp(); });
  // The button follows the selection itself and not only the mouse, so rows chosen with the
  // keyboard or by the program count too.
  connect(PrefList, &QTableWidget::itemSelectionChanged, this, [this] { Quietly([this] { CallButtonRule(); }); });
  connect(ExtUserButton, &QToolButton::clicked, this, [this] { Quietly([this] { SetCollapsed(!_collapsed); }); });
  resize(kClientWidth, kHeightWithGuests);
}

void TConfKove::UpdateGuiForSelectedLanguage(int language) {
  Lang = language;
  const auto text = [language](int id) { return MSG_LKoveMsgStr(id, language); };
  const auto hint = [language](int id) { return MSG_KoveButtHintStr(id, language); };
  setWindowTitle(CaptionOf(102));
  PanelTitle->setText(text(102));
  AnonList->setToolTip(QString());
  _guests->SetRemoveHint(hint(28));
  // The button to add a guest shows the English text under Arabic, while its hint stays in the
  // chosen language.
  ADD->setText(MSG_LKoveMsgStr(34, language == language::Arabic ? language::English : language));
  ADD->setToolTip(hint(27));
  anonlbl->setText(text(325));
  anoninfo->setText(text(324) + QLatin1Char(':'));
  conflbl->setText(text(37) + QLatin1Char(':'));
  Lengthlbl->setText(text(38) + QLatin1Char(':'));
  minutelbl->setText(text(217));
  StartConf->setText(text(39));
  StartConf->setToolTip(hint(15));
  Profilelbl->setText(text(98) + QLatin1Char(':'));
  ConferenceLbl->setText(text(128));
  GuestLbl->setText(text(129));
  QVIsOpen->setText(text(21));
  NoAnon->setText(text(328));
  ExtUserCaption->setText(text(382));
  ExtUserCaption->setIndent(language == language::Italian ? 268 : 280);
  setLayoutDirection(language == language::Arabic ? Qt::RightToLeft : Qt::LeftToRight);
}

void TConfKove::SetGUI() {
  // Every control inherits it; the ones that differ follow.
  setFont(Verdana(_FontSize));
  PrefList->setFont(Verdana(_FontSize - 1));
  AnonList->setFont(Verdana(_FontSize - 1));
  PanelTitle->setFont(Verdana(_FontSize + 5));
  for (QWidget* w : std::initializer_list<QWidget*>{anonlbl, ExtUserCaption, ConferenceLbl, GuestLbl, QVIsOpen, NoAnon})
    w->setFont(Verdana(_FontSize, true));
}

void TConfKove::showEvent(QShowEvent* event) {
  // The base class handles the event first. The controls are already visible at this point, which
  // FormShow needs to give the topic the focus.
  TAgentForm::showEvent(event);
  FormShow();
}

void TConfKove::FormShow() {
  // This test also protects PutBackStoredTopic, which uses the session and its settings without
  // looking. A new caller of that method has to make the same test.
  if (!AM || !AM->_CPortalSlave || !AM->_CPortalSlave->IniPar()) return;
  try {
    SelectionColours();
    if (ConfName->isVisible() && ConfName->isEnabled()) ConfName->setFocus();
    PutBackStoredTopic(false);
    // This has to come after PutBackStoredTopic: a changed duration runs LengthChange, which
    // enables the button for any number. Only CallButtonRule asks whether somebody has been
    // chosen.
    CallButtonRule();
    _guests->NewMailChange();
  } catch (const std::exception& e) {
    AM->LogException(e);
    AM->LogMsg("ERROR in TConfKove.FormShow()", 5);
  }
}

void TConfKove::PutBackStoredTopic(bool emptyOtherwise) {
  const TIniMngKOVE& settings = *AM->_CPortalSlave->IniPar();
  // With apply_to_conf above 0 the stored topic and duration replace what the fields hold.
  // Otherwise a typed topic stays, unless emptyOtherwise is set, as it is after StartConfClick,
  // and the duration becomes 2880, which lies inside the accepted range.
  if (settings.apply_to_conf > 0) {
    ConfName->setText(platform::fromCodePage(settings.topic));
    Length->setText(QString::number(settings.duration));
    return;
  }
  if (emptyOtherwise) ConfName->clear();
  Length->setText(QStringLiteral("2880"));
}

void TConfKove::CallButtonRule() {
  const QList<QModelIndex> rows = PrefList->selectionModel()->selectedRows();
  const QTableWidgetItem* firstName = PrefList->rowCount() > 0 ? PrefList->item(0, 1) : nullptr;
  // A list without contacts can still hold one row with no name. If that row is the only one
  // selected, contactChosen is false, and the button is enabled only when a guest is listed.
  const bool noContacts = !firstName || firstName->text().isEmpty();
  const bool contactChosen = !rows.isEmpty() && !(rows.size() == 1 && noContacts);
  StartConf->setEnabled(contactChosen || _guests->GuestListed());
}

void TConfKove::SelectionColours() {
  const QTableWidgetItem* firstName = PrefList->rowCount() > 0 ? PrefList->item(0, 1) : nullptr;
  const bool empty = PrefList->rowCount() == 0 ||
                     (PrefList->rowCount() == 1 && (!firstName || firstName->text().isEmpty()));
  // An empty grid shows no selection bar.
  const QColor colour = foundation::colorFromBgr(empty ? foundation::clWhite : kSelection);
  QPalette palette = PrefList->palette();
  // Both groups get the colour, so the chosen contacts look the same while another window is in
  // front.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::Highlight, colour);
    palette.setColor(group, QPalette::HighlightedText, Qt::black);
  }
  PrefList->setPalette(palette);
}

void TConfKove::PrefListMouseDown() { SelectionColours(); }

void TConfKove::PrefListMouseUp() {
  if (!AM || !AM->_CPortalSlave || !AM->_CPortalSlave->IniPar()) return;
  try {
    // After a click in the list the focus goes back to the topic, so the user can type on or press
    // Enter to start the call.
    if (ConfName->isVisible() && ConfName->isEnabled()) ConfName->setFocus();
    PutBackStoredTopic(false);
    CallButtonRule();
  } catch (const std::exception& e) {
    AM->LogException(e);
    AM->LogMsg("ERROR in TConfKove.PrefListMouseUp()", 5);
  }
}

void TConfKove::LengthChange() {
  bool number = false;
  // Only the form is tested here: an empty field disables the button, while 0 passes and is turned
  // down by the range check in StartConfClick.
  Length->text().toInt(&number);
  StartConf->setEnabled(number);
}

void TConfKove::StartConfClick() {
  // Both sessions are needed besides the shown one, because a sent request changes the state of
  // each connected session.
  if (!AM || !AM->_CPortalSlave || !AM->_CPortalSlave1 || !AM->_CPortalSlave2) return;
  TAM& am = *AM;
  TCPortalSlave& shown = *am._CPortalSlave;
  try {
    bool number = false;
    const int duration = Length->text().toInt(&number);
    // The exception ends in the handler below: the failure is logged, nothing is sent and the
    // window stays open with its input.
    if (!number) throw std::invalid_argument("'" + Length->text().toStdString() + "' is not a valid integer value");
    // Both ends are allowed: 1 and 14400 pass, 0 and 14401 bring the message. The window stays
    // open for a correction.
    if (duration < 1 || duration > 14400) {
      shown._ShowMessage(this, platform::toCodePage(MSG_LKoveMsgStr(36, Lang)), 1, 1);
      return;
    }
    if (!typedtext::Carried(ConfName, ConfName->text(), Lang)) return;
    const std::string topic = platform::toCodePage(ConfName->text());
    const std::string profile = platform::toCodePage(ProfileBox->currentText());
    FInvList = am.GetSelectedUserID(PrefList);
    std::unique_ptr<StringList> mails = _guests->Addresses();
    // While a reply to an invitation is awaited no second call is sent; the user gets a warning
    // instead. The window is emptied and closed in this case too, just as after a request that
    // failed.
    if (conference::AnyWaitsForInvitationReply(am)) {
      am.SetWarnMsg(TLanguageText::Message(86), conference::kWarningRed);
      am.SetQVIsRunning(false);
      FInvList.reset();
    } else {
      // The states are read before the request goes out, because sending and SetState may change
      // them. If session 1 was in state 2, before1 keeps the 2 for FMYStateBeforeCall while
      // SetState is given 5.
      const int before1 = am.PerSession(1).FMYState;
      const int before2 = am.PerSession(2).FMYState;
      const int result = shown.send_KOVE_CALL_REQ(duration, topic, FInvList, mails, profile);
      conference::ShowCallRequestResult(am, result, 107, 138);
      am.SetQVIsRunning(false);
      if (result == TCPortalSlave::KoveCallRequestSent) {
        // The new state goes to both sessions, not only to the one that sent the request. A
        // session that is not connected is passed over and its FMYStateBeforeCall stays as it was.
        for (TCPortalSlave* session : {am._CPortalSlave1.get(), am._CPortalSlave2.get()}) {
          if (!session->CoreConnected()) continue;
          auto& p = am.PerSession(session->CoreId());
          p.FMYStateBeforeCall = session->CoreId() == 1 ? before1 : before2;
          am.SetState(session->CoreId(), 5, false, p.FMYStateForced);
        }
      } else {
        // A sent request leaves FInvList filled; any other result drops it and makes the status
        // menus usable again.
        FInvList.reset();
        conference::EnableStatusMenus(am);
      }
    }
    PutBackStoredTopic(true);
    _guests->Clear();
    close();
  } catch (const std::exception& e) {
    am.LogException(e);
    am.LogMsg("ERROR in TConfKove.StartConfClick()", 5);
  }
}

void TConfKove::MakeACall(bool enable, bool allowExternal) {
  // The guest panel is folded first, in every case. When calls are disabled the method returns
  // before its own resize, so the window then keeps the height that folding gave it.
  SetCollapsed(true);
  const std::initializer_list<QWidget*> guestControls = {NewMail, ADD, anonlbl, AnonList, anoninfo, ExtUser};
  const std::initializer_list<QWidget*> callControls = {conflbl,    ConfName, Lengthlbl,  Length,
                                                        minutelbl,  Profilelbl, ProfileBox, PrefList};
  if (!enable) {
    for (QWidget* w : std::initializer_list<QWidget*>{NoAnon, StartConf, anoninfo, ADD}) w->hide();
    for (QWidget* w : guestControls) w->setEnabled(false);
    for (QWidget* w : callControls) w->setEnabled(false);
    TAM::SetLabelColour(ExtUserCaption, kGrey);
    QVIsOpen->show();
    return;
  }
  for (QWidget* w : std::initializer_list<QWidget*>{anoninfo, ADD}) w->setVisible(allowExternal);
  // ExtUser is in this list, and disabling it disables everything inside. ExtUserCaptionClick
  // looks at the same flag, so the caption does not unfold the panel when guests are not allowed.
  for (QWidget* w : guestControls) w->setEnabled(allowExternal);
  NoAnon->setVisible(!allowExternal);
  TAM::SetLabelColour(ExtUserCaption, allowExternal ? foundation::clBlack : kGrey);
  for (QWidget* w : callControls) w->setEnabled(true);
  StartConf->show();
  QVIsOpen->hide();
  // The size is taken after the controls are shown or hidden, since the minimum depends on them.
  // With guests allowed and a minimum height of 300 the window becomes 300 high, with a minimum of
  // 200 it becomes 285.
  resize(std::max(kClientWidth, minimumSizeHint().width()),
         std::max(allowExternal ? kHeightWithGuests : kHeightWithoutGuests, minimumSizeHint().height()));
}

void TConfKove::ExtUserCaptionClick() {
  if (ExtUser->isEnabled()) SetCollapsed(!_collapsed);
}

void TConfKove::SetCollapsed(bool collapsed) {
  _collapsed = collapsed;
  // The body changes its visibility before the resize, because the minimum height the two methods
  // below ask for depends on whether it is shown.
  ExtUserBody->setVisible(!collapsed);
  ExtUserButton->setArrowType(collapsed ? Qt::DownArrow : Qt::UpArrow);
  if (collapsed) ExtUserMinimize();
  else ExtUserMaximize();
}

void TConfKove::ExtUserMaximize() {
  resize(width(), std::max(kHeightExpanded, minimumSizeHint().height()));
  if (NewMail->isVisible() && NewMail->isEnabled()) NewMail->setFocus();
}

void TConfKove::ExtUserMinimize() {
  // The layout gives the folded panel's room back first.
  layout()->activate();
  resize(width(), std::max(kHeightCollapsed, minimumSizeHint().height()));
}

bool TConfKove::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ExtUserCaption && event->type() == QEvent::MouseButtonRelease) {
    Quietly([this] { ExtUserCaptionClick(); });
    return true;
  }
  if (watched == Length && event->type() == QEvent::KeyPress) {
    const QString typed = static_cast<QKeyEvent*>(event)->text();
    // Keys without text, such as the arrows, and characters from 256 up go past this check. The
    // others are given to UT_keycheck, which can set the key to 0; such a key is swallowed here
    // and does not reach the field.
    if (typed.size() == 1 && typed[0].unicode() < 256) {
      char key = static_cast<char>(typed[0].unicode());
      UT_keycheck(key);
      if (key == 0) return true;
    }
  }
  return TAgentForm::eventFilter(watched, event);
}
