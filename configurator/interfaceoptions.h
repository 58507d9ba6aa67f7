#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTimer;
class TClient_Configuator;
class TImage;
class Tadvsetup;
class WizardPage;

// The interface options wizard: three guided sections that choose the media
// client's language and skin and write each choice into "ConfigZT.ini". The
// configurator keeps its own language until it starts again.
class TGenOption_form : public QDialog {
  Q_OBJECT

 public:
  explicit TGenOption_form(Tadvsetup& hub);

  int FLanguage = 0;
  bool FCreateFailed = false;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void buildPages();
  void wireHandlers();
  void FormCreate();
  void FormShow();
  bool ReadInterfaceParams();
  void ListSkin();
  void SaveLanguage();
  void SaveSkin();
  void GoTo(WizardPage* page);
  // Runs a button's work; a failure is said with `failureText`, or with the
  // technical details when it is 0.
  void Handle(const std::function<void()>& work, int failureText = 0);

  void Lang_Y_btnClick();
  void change_Lang_nextClick();
  void skin_pageShow();
  void skin_next_btnClick();
  void Finish_btnClick();

  // The language name of an index; an index outside the four reads as Italian.
  static QString LanguageName(int index);

  Tadvsetup& hub_;
  TClient_Configuator& main_;
  bool FLanguageFromReport = false;  // the language page was opened from the report
  int FSkinCount = 0;

  TImage* Image1;
  QStackedWidget* GenOpt_Pages;
  QListWidget* DirectoryListBox1;
  QTimer* GeneralOptionTimer;
  QTimer* defaultSkinTimer;

  WizardPage* welcome_page;
  QLabel* welcome_lbl1;
  QLabel* welcome_lbl2;
  QPushButton* Welcome_next_btn;

  WizardPage* language_page;
  QLabel* lang_lbl1;
  QLabel* lang_lbl2;
  QLabel* curent_language;
  QLabel* lbl_langlist;
  QListWidget* languageList;
  QLabel* lang_lbl3;
  QLabel* lbl_lang_1;
  QPushButton* Lang_Y_btn;
  QPushButton* lang_N_btn;

  WizardPage* change_lang_page;
  QLabel* change_lang_lbl1;
  QLabel* change_lang_lbl2;
  QComboBox* langugaes;
  QLabel* lbl_lang_2;
  QPushButton* change_lang_prv;
  QPushButton* change_Lang_next;

  WizardPage* skin_page;
  QLabel* skin_lbl1;
  QLabel* skin_lbl2;
  QLabel* current_skin;
  QLabel* lbl_skinlist;
  QListWidget* skinlist;
  QLabel* skin_lbl3;
  QLabel* no_skinpath_lbl;
  QLabel* lbl_skin_1;
  QPushButton* skin_Y_btn;
  QPushButton* skin_N_btn;

  WizardPage* change_skin_page;
  QLabel* change_skin_lbl1;
  QLabel* change_skin_lbl2;
  QComboBox* skin;
  QLabel* lbl_skin_2;
  QPushButton* skin_prv_btn;
  QPushButton* skin_next_btn;

  WizardPage* final_report;
  QLabel* final_report_lbl1;
  QLabel* final_report_lbl2;
  QLabel* last_Language;
  QLabel* final_report_lbl3;
  QLabel* Last_Skin;
  QLabel* lbl_gen_1;
  QPushButton* final_lang;
  QPushButton* final_skin;
  QPushButton* Finish_btn;
};
