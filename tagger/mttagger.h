#pragma once

#include "platform/namedlock.h"
#include "tagger/officeconverter.h"
#include "tagger/presentationfile.h"
#include "tagger/quizstorage.h"

#include <QMainWindow>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// The tagger's one window: the slide show of an open presentation on the left,
// the quiz of the slide shown on the right.
namespace tagger {

class BackgroundWrite;
class SlideShowView;
class UpDownButtons;

class TMtTagger : public QMainWindow {
  Q_OBJECT

 public:
  explicit TMtTagger(QWidget* parent = nullptr);
  ~TMtTagger() override;

  // Another tagger or the media client holds the lock: the program ends.
  bool refusedToRun() const { return FTerminated; }

  int DisplayMessageBox(int kind, const QString& message, int buttons);
  int DisplayMessageBox_(int kind, const QString& message, int buttons, const QString& details);

  PresentationFile* presentation() const { return FPPpre.get(); }
  bool editPending() const { return PPTchanged; }
  // A save or a copy is being written.
  bool saving() const;

  // Opens `path` as the open dialog would after the user chose it.
  void openPresentation(const QString& path);
  // Ends the program without a question, once a save under way has written
  // its file: what the user's own exit does after its question.
  void exitOnceWritten();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // tagger.cpp: the window and its start.
  void buildControls();
  void FormCreate();
  void setNavigationEnabled(bool enabled);
  void setQuizFieldsEnabled(bool enabled);
  void setQuizButtons(bool insert, bool cancel, bool save, bool remove);

  // tagger_load.cpp
  void LoadPPT();
  void InitPPT();
  void showNoPictures(const QString& reason);
  void offerConversion(const QString& path);
  void SlideShowNextSlide();

  // tagger_quiz.cpp
  void RefreshInfo();
  void VisualSet();
  void DataChanged();
  void enterEditState();
  void btnQInsertClick();
  void btnQCancelClick();
  void btnQSaveClick();
  void btnQDeleteClick();
  void btnPPTNextClick();
  void btnPPTPrevClick();
  void changeSlide(void (SlideShowView::*move)(), const char* failure, const char* moveFailure);
  bool KeyPress(QKeyEvent* event);
  std::optional<Quiz> storedQuiz() const;
  bool fieldsEqualStored() const;

  // tagger_file.cpp
  void btnSaveClick();
  void mnusaveasClick();
  void mnuexitClick();
  bool FormCloseQuery();
  // Writes the changes on the writer's thread; `failure` names a failure.
  void saveInBackground(const char* failure);
  void writeInBackground(const PackageWrite& write, const QString& what, const char* failure,
                         std::function<void()> written);
  void writeEnded();
  // Says so, and is true, while a save runs.
  bool refusedWhileSaving();
  void exitNow();

  // Runs a handler; a failure is shown as `failure` with its reason as the details.
  template <typename Handler>
  void guarded(const char* failure, Handler handler) {
    try {
      handler();
    } catch (const std::exception& e) {
      DisplayMessageBox_(1, QString::fromLatin1(failure), 1, QString::fromStdString(e.what()));
    }
  }

  std::optional<platform::NamedLock> lock_;
  std::unique_ptr<PresentationFile> FPPpre;
  OfficeConverter* office_;
  BackgroundWrite* writer_;
  bool PPTchanged = false;
  bool myFormClose = false;
  bool FTerminated = false;
  bool exiting_ = false;
  // Asked for while a save ran: done once it has ended.
  bool closeAfterSave_ = false;
  bool exitAfterSave_ = false;

  QFrame* pnlButton;
  QGroupBox* gbslide;
  QFrame* pnlPPT;
  SlideShowView* sld;
  QPushButton* btnPPTPrev;
  QPushButton* btnPPTNext;
  QLabel* lblPage;
  QFrame* Panel1;
  QGroupBox* gbQuiz;
  QLabel* lblTotalOpt;
  QLabel* lblAns;
  QLabel* lblAnstype;
  QLineEdit* edtTotalOpt;
  QLineEdit* edtAns;
  UpDownButtons* UpDownTotal;
  UpDownButtons* UpDownAns;
  QComboBox* cmbAnsType;
  QPushButton* btnQInsert;
  QPushButton* btnQCancel;
  QPushButton* btnQSave;
  QPushButton* btnQDelete;
  QLabel* lblSaving;
  QProgressBar* prgSave;
  QLabel* lblPictures;
  QAction* mnuopen;
  QAction* mnusave;
  QAction* mnusaveas;
  QAction* Exit1;
};

}  // namespace tagger
