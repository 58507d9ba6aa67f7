/*
 * Builds wizard pages that add themselves to a stack, each with a body column above a row of
 * buttons. The methods append labels, lines and buttons in call order, so the order of calls is
 * the order on screen. Each page also signals when it is shown or hidden by the program, and a
 * helper places the whole stack in its window.
 */
#include "configurator/wizardpage.h"

#include "configurator/look.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

QLabel* newLabel(QWidget* page, const char* name) {
  auto* label = new QLabel(page);
  label->setObjectName(QLatin1String(name));
  label->setWordWrap(true);
  // Plain text makes Qt show characters such as "<" literally instead of reading them as markup.
  label->setTextFormat(Qt::PlainText);
  return label;
}

QPushButton* newButton(QWidget* page, const char* name) {
  auto* button = new QPushButton(page);
  button->setObjectName(QLatin1String(name));
  styleConfiguratorButton(button);
  // Inside a dialog, an auto-default button could be pressed by the Enter key.
  button->setAutoDefault(false);
  button->setMinimumWidth(72);
  return button;
}

}  // namespace

WizardPage::WizardPage(QStackedWidget& pages, const char* name) : QWidget(&pages) {
  setObjectName(QLatin1String(name));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  body_ = new QVBoxLayout;
  body_->setSpacing(6);
  buttons_ = new QHBoxLayout;
  // This leading stretch pushes the buttons to the right edge.
  buttons_->addStretch(1);
  // The body has the only stretch factor, so it takes the spare height and the buttons stay at the
  // bottom.
  layout->addLayout(body_, 1);
  layout->addLayout(buttons_);
  // The first page added to an empty stack becomes its current page.
  pages.addWidget(this);
}

QLabel* WizardPage::Heading(const char* name) {
  QLabel* label = newLabel(this, name);
  QFont font = label->font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 1.15);
  label->setFont(font);
  label->setStyleSheet(QStringLiteral("color: #155BA0;"));
  body_->addWidget(label);
  return label;
}

QLabel* WizardPage::Text(const char* name) {
  QLabel* label = newLabel(this, name);
  body_->addWidget(label);
  return label;
}

QLabel* WizardPage::Value(const char* name) {
  QLabel* label = newLabel(this, name);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  label->setIndent(16);
  body_->addWidget(label);
  return label;
}

WizardPage::Line WizardPage::ValueLine(const char* labelName, const char* valueName, const char* changeName) {
  return addLine(labelName, valueName, changeName, false);
}

WizardPage::Line WizardPage::TermLine(const char* termName, const char* textName) {
  return addLine(termName, textName, nullptr, true);
}

// Shared by both kinds of line, which differ in the bold side and the alignment. The value column
// takes the spare width. Without a changeName no button is made and the returned change is null,
// as it is for TermLine.
WizardPage::Line WizardPage::addLine(const char* labelName, const char* valueName, const char* changeName,
                                     bool boldLabel) {
  Line line{newLabel(this, labelName), newLabel(this, valueName), nullptr};
  line.label->setWordWrap(false);
  QLabel* bold = boldLabel ? line.label : line.value;
  QFont font = bold->font();
  font.setBold(true);
  bold->setFont(font);
  // A value sits on the label's line; an explanation may wrap below its term.
  const Qt::Alignment alignment = boldLabel ? Qt::AlignTop : Qt::AlignVCenter;
  auto* row = new QHBoxLayout;
  row->addWidget(line.label, 0, alignment);
  row->addWidget(line.value, 1, alignment);
  if (changeName) {
    line.change = newButton(this, changeName);
    row->addWidget(line.change);
  }
  body_->addLayout(row);
  return line;
}

QPushButton* WizardPage::Button(const char* name, const QString& caption) {
  QPushButton* button = newButton(this, name);
  button->setText(caption);
  buttons_->addWidget(button);
  return button;
}

QLabel* WizardPage::Section(const char* name) {
  QLabel* label = newLabel(this, name);
  label->setWordWrap(false);
  label->setStyleSheet(QStringLiteral("color: #7F7F7F;"));
  // Position 0 lies before the stretch, so the label stands at the left while the buttons stay
  // right. A second call would put its label in front of the first.
  buttons_->insertWidget(0, label);
  return label;
}

// Widgets added to the body after this call are pushed towards its bottom.
void WizardPage::AddStretch() { body_->addStretch(1); }

// A window that is only minimised and restored does not show its page anew.
void WizardPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous()) return;
  // Focus is set before the signal goes out, so a directly connected slot can still move it
  // elsewhere.
  if (first_) first_->setFocus(Qt::OtherFocusReason);
  emit shown();
}

void WizardPage::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Minimising is ignored here just as restoring is in showEvent, which keeps the two signals
  // paired.
  if (!event->spontaneous()) emit hidden();
}

// The window must not have a layout yet, since Qt does not replace an existing one. Adding the
// stack makes it a child of the window, which then owns it.
void LayOutWizard(QWidget& window, QStackedWidget* pages) {
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(24, 90, 24, 16);
  layout->addWidget(pages);
}
