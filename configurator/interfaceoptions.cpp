/*
 * Runs the wizard in which the user keeps or changes the interface language and the skin. The
 * pages sit in one stack: welcome, language, skin and a final report, with a change page beside
 * language and skin that can also be reached from the report. Choices are written straight to the
 * settings file and read back into the shared store, so the labels show what the file holds.
 * Timers move on from the welcome page, and from the skin page when there is no choice of skin.
 * The constructor builds the widgets, connects them and only then fills them; captions are set at
 * each showing.
 */
#include "configurator/interfaceoptions.h"

#include "configurator/configtexts.h"
#include "configurator/hub.h"
#include "configurator/mainwindow.h"
#include "configurator/setupwindow.h"
#include "configurator/wizardpage.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

namespace {

// The position of a name is the number stored as LANGUAGE INDEX, so the order must not change. The
// last literal is split because the hex escape would otherwise swallow the "a" that follows it.
const char* const kLanguageNames[] = {"English", "Italiano", "Espa\xF1ol", "Fran\xE7" "ais"};

bool sameTrimmed(const QString& a, const QString& b) {
  return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

}  // namespace

// The order matters: FormCreate fills widgets that buildPages makes, and it runs only when there
// is a store to read from. The welcome timer starts in either case.
TGenOption_form::TGenOption_form(Tadvsetup& hub)
    : QDialog(&hub, kSetupWindowFlags), hub_(hub), main_(ConfiguratorMain()) {
  setObjectName(QStringLiteral("GenOption_form"));
  resize(622, 336);
  Image1 = AddBackgroundPicture(*this, main_);
  GenOpt_Pages = new QStackedWidget(this);
  GenOpt_Pages->setObjectName(QStringLiteral("GenOpt_Pages"));
  DirectoryListBox1 = new QListWidget(this);
  DirectoryListBox1->setObjectName(QStringLiteral("DirectoryListBox1"));
  // Never shown: it only holds the skin folder names while ListSkin shares them out.
  DirectoryListBox1->hide();
  buildPages();
  LayOutWizard(*this, GenOpt_Pages);

  GeneralOptionTimer = new QTimer(this);
  GeneralOptionTimer->setObjectName(QStringLiteral("GeneralOptionTimer"));
  // Seven seconds, counted from the construction of the dialog and not from its first showing.
  GeneralOptionTimer->setInterval(7000);
  defaultSkinTimer = new QTimer(this);
  defaultSkinTimer->setObjectName(QStringLiteral("defaultSkinTimer"));
  defaultSkinTimer->setInterval(7000);

  wireHandlers();
  if (main_.FIniManager) FormCreate();
  GeneralOptionTimer->start();
}

// Creates the pages and controls with object names but mostly without texts, which FormShow
// supplies in the current language.
void TGenOption_form::buildPages() {
  welcome_page = new WizardPage(*GenOpt_Pages, "welcome_page");
  welcome_lbl1 = welcome_page->Heading("welcome_lbl1");
  welcome_lbl2 = welcome_page->Text("welcome_lbl2");
  welcome_page->AddStretch();
  Welcome_next_btn = welcome_page->Button("Welcome_next_btn", QStringLiteral(">>"));
  welcome_page->SetFirstButton(Welcome_next_btn);

  language_page = new WizardPage(*GenOpt_Pages, "language_page");
  lang_lbl1 = language_page->Heading("lang_lbl1");
  const auto selected = language_page->ValueLine("lang_lbl2", "curent_language");
  lang_lbl2 = selected.label;
  curent_language = selected.value;
  lbl_langlist = language_page->Text("lbl_langlist");
  languageList = language_page->Control<QListWidget>("languageList");
  languageList->setMaximumHeight(70);
  // This list only shows the other languages; the choice itself is made in the combo box of the
  // change page.
  languageList->setSelectionMode(QAbstractItemView::NoSelection);
  lang_lbl3 = language_page->Text("lang_lbl3");
  language_page->AddStretch();
  lbl_lang_1 = language_page->Section("lbl_lang_1");
  Lang_Y_btn = language_page->Button("Lang_Y_btn");
  lang_N_btn = language_page->Button("lang_N_btn");
  language_page->SetFirstButton(Lang_Y_btn);

  change_lang_page = new WizardPage(*GenOpt_Pages, "change_lang_page");
  change_lang_lbl1 = change_lang_page->Heading("change_lang_lbl1");
  change_lang_lbl2 = change_lang_page->Text("change_lang_lbl2");
  langugaes = change_lang_page->Control<QComboBox>("langugaes");
  // Filled in the order of kLanguageNames, so the row selected is the index SaveLanguage stores.
  for (const char* name : kLanguageNames) langugaes->addItem(fromSetting(name));
  langugaes->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  langugaes->setMinimumContentsLength(16);
  change_lang_page->AddStretch();
  lbl_lang_2 = change_lang_page->Section("lbl_lang_2");
  change_lang_prv = change_lang_page->Button("change_lang_prv", QStringLiteral("<<"));
  change_Lang_next = change_lang_page->Button("change_Lang_next", QStringLiteral(">>"));

  skin_page = new WizardPage(*GenOpt_Pages, "skin_page");
  skin_lbl1 = skin_page->Heading("skin_lbl1");
  const auto current = skin_page->ValueLine("skin_lbl2", "current_skin");
  skin_lbl2 = current.label;
  current_skin = current.value;
  lbl_skinlist = skin_page->Text("lbl_skinlist");
  skinlist = skin_page->Control<QListWidget>("skinlist");
  skinlist->setMaximumHeight(70);
  skinlist->setSelectionMode(QAbstractItemView::NoSelection);
  skin_lbl3 = skin_page->Text("skin_lbl3");
  no_skinpath_lbl = skin_page->Text("no_skinpath_lbl");
  // Appears only when FormCreate finds no skin to offer.
  no_skinpath_lbl->hide();
  skin_page->AddStretch();
  lbl_skin_1 = skin_page->Section("lbl_skin_1");
  skin_Y_btn = skin_page->Button("skin_Y_btn");
  skin_N_btn = skin_page->Button("skin_N_btn");
  skin_page->SetFirstButton(skin_Y_btn);

  change_skin_page = new WizardPage(*GenOpt_Pages, "change_skin_page");
  change_skin_lbl1 = change_skin_page->Heading("change_skin_lbl1");
  change_skin_lbl2 = change_skin_page->Text("change_skin_lbl2");
  skin = change_skin_page->Control<QComboBox>("skin");
  skin->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  skin->setMinimumContentsLength(16);
  change_skin_page->AddStretch();
  lbl_skin_2 = change_skin_page->Section("lbl_skin_2");
  skin_prv_btn = change_skin_page->Button("skin_prv_btn", QStringLiteral("<<"));
  skin_next_btn = change_skin_page->Button("skin_next_btn", QStringLiteral(">>"));

  final_report = new WizardPage(*GenOpt_Pages, "final_report");
  final_report_lbl1 = final_report->Heading("final_report_lbl1");
  // The third name adds a change button to the line, which leads from the report back to the
  // change page.
  const auto language = final_report->ValueLine("final_report_lbl2", "last_Language", "final_lang");
  final_report_lbl2 = language.label;
  last_Language = language.value;
  final_lang = language.change;
  const auto chosenSkin = final_report->ValueLine("final_report_lbl3", "Last_Skin", "final_skin");
  final_report_lbl3 = chosenSkin.label;
  Last_Skin = chosenSkin.value;
  final_skin = chosenSkin.change;
  final_report->AddStretch();
  lbl_gen_1 = final_report->Section("lbl_gen_1");
  Finish_btn = final_report->Button("Finish_btn");
  final_report->SetFirstButton(Finish_btn);
}

// Sends the buttons, the timers and the skin page's showing through Handle, so a standard
// exception ends in a message box and does not escape into Qt's event loop.
void TGenOption_form::wireHandlers() {
  const auto on = [this](QPushButton* button, auto work, int failureText = 0) {
    connect(button, &QPushButton::clicked, this, [this, work, failureText] { Handle(work, failureText); });
  };
  // Shared by the button and the timer. The timer repeats, so without the stop it would pull the
  // user back to the language page every seven seconds.
  const auto toLanguagePage = [this] {
    GeneralOptionTimer->stop();
    GoTo(language_page);
  };
  on(Welcome_next_btn, toLanguagePage);
  connect(GeneralOptionTimer, &QTimer::timeout, this, [this, toLanguagePage] { Handle(toLanguagePage); });
  on(Lang_Y_btn, [this] { Lang_Y_btnClick(); });
  on(lang_N_btn, [this] { GoTo(change_lang_page); });
  on(change_lang_prv, [this] { GoTo(language_page); });
  on(change_Lang_next, [this] { change_Lang_nextClick(); });
  connect(skin_page, &WizardPage::shown, this, [this] { Handle([this] { skin_pageShow(); }); });
  // Leaving the page by a button must cancel the wait, or the timer would later jump to the report
  // from wherever the user is.
  connect(skin_page, &WizardPage::hidden, defaultSkinTimer, &QTimer::stop);
  connect(defaultSkinTimer, &QTimer::timeout, this, [this] {
    Handle([this] {
      defaultSkinTimer->stop();
      GoTo(final_report);
    });
  });
  on(skin_Y_btn, [this] { GoTo(final_report); });
  on(skin_N_btn, [this] { GoTo(change_skin_page); });
  on(skin_prv_btn, [this] { GoTo(skin_page); });
  on(skin_next_btn, [this] { skin_next_btnClick(); });
  on(
      final_lang,
      [this] {
        // Tells change_Lang_nextClick to return to the report and not go on to the skin page.
        FLanguageFromReport = true;
        GoTo(change_lang_page);
        change_lang_prv->setEnabled(false);
      },
      286);
  on(
      final_skin,
      [this] {
        // No flag is needed for the skin, because skin_next_btnClick goes to the report from
        // either direction.
        GoTo(change_skin_page);
        // From the report the only way on is the next button; going back would lead into the skin
        // page again.
        skin_prv_btn->setEnabled(false);
      },
      287);
  on(Finish_btn, [this] { Finish_btnClick(); });
}

// A failureText of 0 means the handler has no message of its own, and the exception's text is
// shown instead.
void TGenOption_form::Handle(const std::function<void()>& work, int failureText) {
  try {
    work();
  } catch (const std::exception& e) {
    if (failureText) main_.DisplayMessageBox(1, ConfigText(failureText, FLanguage), 1);
    else main_.DisplayMessageBox_(1, QString(), 1, fromSetting(e.what()));
  }
}

void TGenOption_form::GoTo(WizardPage* page) { GenOpt_Pages->setCurrentWidget(page); }

// An index outside 0 to 3 falls back to entry 1, so a stored 4 shows as "Italiano".
QString TGenOption_form::LanguageName(int index) {
  return fromSetting(kLanguageNames[index >= 0 && index <= 3 ? index : 1]);
}

void TGenOption_form::FormCreate() {
  // Taken before anything can fail, since the error boxes below need the language for their texts.
  FLanguage = main_.FLanguage;
  try {
    FLanguageFromReport = false;
    if (!ReadInterfaceParams()) return;
    const TIniManager& store = *main_.FIniManager;
    const int stored = store.LANGUAGE.INDEX;
    // Lists the languages other than the stored one: 2 leaves out the third name. An index outside
    // the range leaves out none here.
    for (int index = 0; index <= 3; ++index)
      if (index != stored) languageList->addItem(LanguageName(index));
    GoTo(welcome_page);

    curent_language->setText(LanguageName(stored));
    last_Language->setText(curent_language->text());
    // An index outside the range selects nothing, which SaveLanguage later stores as 4.
    langugaes->setCurrentIndex(stored >= 0 && stored <= 3 ? stored : -1);
    // Catches the name shown as a fallback: with 4 stored, "Italiano" is current and must leave
    // the list. Going from the last row up keeps the remaining row numbers valid, and takeItem
    // hands over the item, so it is deleted here.
    for (int row = languageList->count() - 1; row >= 0; --row)
      if (sameTrimmed(languageList->item(row)->text(), curent_language->text())) delete languageList->takeItem(row);

    const QString storedSkin = fromSetting(store.SKIN.SELSKIN).trimmed();
    const bool folderExists = QDir(SkinFolder()).exists();
    if (folderExists) ListSkin();
    FSkinCount = skin->count();
    if (FSkinCount > 0) {
      // Folder names, like the other skin list, do not heed case.
      const int match = skin->findText(storedSkin, Qt::MatchFixedString);
      // A stored skin with no folder gives way to the first one found, which Finish then writes to
      // the file.
      skin->setCurrentIndex(match >= 0 ? match : 0);
      current_skin->setText(skin->currentText());
    } else {
      // Text 82 is for a skin folder without skins, 81 for a missing folder.
      no_skinpath_lbl->setText(ConfigText(folderExists ? 82 : 81, FLanguage));
      no_skinpath_lbl->show();
      for (QWidget* w : std::initializer_list<QWidget*>{skin_lbl2, current_skin, lbl_skinlist, skinlist, skin_lbl3,
                                                         skin_N_btn})
        w->hide();
      // The label is hidden on its page, but its text still feeds the report line below.
      current_skin->setText(storedSkin);
    }
    Last_Skin->setText(current_skin->text());
    // With a single skin its name stays visible, while the list of others and the "no" button go.
    if (FSkinCount == 1)
      for (QWidget* w : std::initializer_list<QWidget*>{lbl_skinlist, skinlist, skin_lbl3, skin_N_btn}) w->hide();
    final_skin->setEnabled(FSkinCount > 1);
  } catch (const std::exception& e) {
    FCreateFailed = true;
    // The hub reads this mark to know that the wizard must not be shown.
    hub_.FOptionsFailed = true;
    main_.DisplayMessageBox_(1, ConfigText(299, FLanguage) + ConfigText(252, FLanguage), 1,
                             fromSetting(e.what()));
  }
}

// Refreshes just the two fields this wizard uses, with their present values as fallbacks. A
// missing settings file leaves them as they are and still counts as success; false means the
// reading itself failed, which has already been reported.
bool TGenOption_form::ReadInterfaceParams() {
  try {
    TIniManager& store = *main_.FIniManager;
    if (QFileInfo(QString::fromStdString(store.ConfigPath)).isFile()) {
      store.LANGUAGE.INDEX = store.ConfigFile->readInteger("LANGUAGE", "INDEX", store.LANGUAGE.INDEX);
      store.SKIN.SELSKIN = store.ConfigFile->readString("SKIN", "SELSKIN", store.SKIN.SELSKIN);
    }
    return true;
  } catch (const std::exception&) {
    main_.DisplayMessageBox(1, ConfigText(293, FLanguage), 1);
    return false;
  }
}

// Puts every skin folder into the combo box, but only those other than the stored skin into the
// visible list. All three are cleared first, so a second call does not double the entries.
void TGenOption_form::ListSkin() {
  try {
    skin->clear();
    skinlist->clear();
    DirectoryListBox1->clear();
    DirectoryListBox1->addItems(ListSkinFolders(SkinFolder()));
    const QString stored = fromSetting(main_.FIniManager->SKIN.SELSKIN);
    for (int row = 0; row < DirectoryListBox1->count(); ++row) {
      const QString name = DirectoryListBox1->item(row)->text();
      skin->addItem(name);
      if (!sameTrimmed(name, stored)) skinlist->addItem(name);
    }
  } catch (const std::exception&) {
    main_.DisplayMessageBox(1, ConfigText(292, FLanguage), 1);
  }
}

void TGenOption_form::SaveLanguage() {
  if (!main_.FIniManager) return;
  try {
    const int selected = langugaes->currentIndex();
    // The combo box row is the language index itself; no selection (-1) is stored as 4.
    main_.FIniManager->ConfigFile->writeInteger("LANGUAGE", "INDEX", selected >= 0 && selected <= 3 ? selected : 4);
  } catch (const std::exception&) {
    main_.DisplayMessageBox(1, ConfigText(290, FLanguage), 1);
  }
}

void TGenOption_form::SaveSkin() {
  try {
    main_.FIniManager->ConfigFile->writeString("SKIN", "SELSKIN", toSetting(skin->currentText()));
    // Reached only when the write succeeded, so the report does not name a skin that was not
    // stored.
    Last_Skin->setText(skin->currentText());
  } catch (const std::exception&) {
    main_.DisplayMessageBox(1, ConfigText(294, FLanguage), 1);
  }
}

// Spontaneous events come from the window system, such as restoring a minimised window, and need
// no new captions.
void TGenOption_form::showEvent(QShowEvent* event) {
  if (!event->spontaneous()) FormShow();
  QDialog::showEvent(event);
}

void TGenOption_form::FormShow() {
  // Read again at each showing, because the main window's language may have changed since the
  // dialog was built.
  FLanguage = main_.FLanguage;
  const int l = FLanguage;
  setWindowTitle(ConfigText(70, l));
  // Pairs each control with the number of its text; controls that say the same, such as the two
  // pairs of yes and no buttons, share a number.
  const std::pair<QWidget*, int> captions[] = {
      {welcome_lbl1, 6},         {welcome_lbl2, 71},         {lang_lbl1, 73},          {lang_lbl2, 74},
      {lbl_langlist, 334},       {lang_lbl3, 75},            {lbl_lang_1, 398},        {Lang_Y_btn, 14},
      {lang_N_btn, 15},          {change_lang_lbl1, 73},     {change_lang_lbl2, 76},   {lbl_lang_2, 398},
      {skin_lbl1, 77},           {skin_lbl2, 78},            {lbl_skinlist, 335},      {skin_lbl3, 79},
      {lbl_skin_1, 399},         {skin_Y_btn, 14},           {skin_N_btn, 15},         {change_skin_lbl1, 77},
      {change_skin_lbl2, 80},    {lbl_skin_2, 399},          {final_report_lbl1, 86},  {final_report_lbl2, 87},
      {final_report_lbl3, 88},   {lbl_gen_1, 400},           {final_lang, 90},         {final_skin, 90},
      {Finish_btn, 52},
  };
  for (const auto& [control, id] : captions) SetCaption(control, ConfigText(id, l));
  // With at most one skin there is nothing to choose: the page only moves on.
  if (FSkinCount <= 1) skin_Y_btn->setText(QStringLiteral(">>"));
}

// Keeps the current language: the combo box still holds the stored row, so an index from 0 to 3 is
// written back unchanged.
void TGenOption_form::Lang_Y_btnClick() {
  GoTo(skin_page);
  SaveLanguage();
}

void TGenOption_form::change_Lang_nextClick() {
  SaveLanguage();
  // Reading back makes the labels follow the file. Choosing row 3 stores 3 and shows the fourth
  // name; if the write failed, the earlier language is shown again.
  ReadInterfaceParams();
  const QString name = LanguageName(main_.FIniManager->LANGUAGE.INDEX);
  last_Language->setText(name);
  curent_language->setText(name);
  GoTo(FLanguageFromReport ? final_report : skin_page);
  // Cleared after use, so the return to the report holds for one visit only.
  FLanguageFromReport = false;
}

// With no choice of skin the page moves to the report by itself after seven seconds, unless the
// user goes on first.
void TGenOption_form::skin_pageShow() {
  if (FSkinCount <= 1) defaultSkinTimer->start();
}

void TGenOption_form::skin_next_btnClick() {
  // Without any skin the combo box has no current row, and the stored name must not be overwritten
  // with an empty one.
  if (skin->currentIndex() >= 0) SaveSkin();
  ReadInterfaceParams();
  current_skin->setText(fromSetting(main_.FIniManager->SKIN.SELSKIN));
  GoTo(final_report);
}

// Writes both choices once more. The two save methods report their own write errors and return, so
// the dialog is accepted even when a write failed.
void TGenOption_form::Finish_btnClick() {
  SaveLanguage();
  if (skin->currentIndex() >= 0) SaveSkin();
  accept();
}
