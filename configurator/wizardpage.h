#pragma once

#include <QStackedWidget>
#include <QVBoxLayout>
#include <QString>
#include <QWidget>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;

// One page of a guided wizard: its heading and texts from the top, its
// buttons in a row at the bottom and the section it belongs to beside them.
// The wizard's pages lie in one stack whose tabs the user never sees; the
// buttons are the only way from page to page.
class WizardPage : public QWidget {
  Q_OBJECT

 public:
  WizardPage(QStackedWidget& pages, const char* name);

  QLabel* Heading(const char* name);
  QLabel* Text(const char* name);
  // A current value, set apart from the texts around it.
  QLabel* Value(const char* name);
  // A label with its value beside it and, on a report page, the button
  // that changes the value.
  struct Line {
    QLabel* label;
    QLabel* value;
    QPushButton* change;
  };
  Line ValueLine(const char* labelName, const char* valueName, const char* changeName = nullptr);
  // A term in bold and the text that explains it.
  Line TermLine(const char* termName, const char* textName);
  template <class W>
  W* Control(const char* name) {
    auto* w = new W(this);
    w->setObjectName(QLatin1String(name));
    body_->addWidget(w);
    return w;
  }
  QPushButton* Button(const char* name, const QString& caption = QString());
  QLabel* Section(const char* name);
  void AddStretch();

  // The button that takes the focus whenever the page is shown.
  void SetFirstButton(QPushButton* button) { first_ = button; }

 signals:
  void shown();
  void hidden();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  Line addLine(const char* labelName, const char* valueName, const char* changeName, bool boldLabel);

  QVBoxLayout* body_;
  QHBoxLayout* buttons_;
  QPushButton* first_ = nullptr;
};

// Puts the pages' stack, with the room the picture's head needs, into the
// wizard window.
void LayOutWizard(QWidget& window, QStackedWidget* pages);
