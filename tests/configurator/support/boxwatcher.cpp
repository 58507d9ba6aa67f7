/*
 * Polls every 10 ms for the active modal widget, copies what it shows into a ShownBox and then
 * answers it, so a test whose call blocks in a modal box still gets on. The choice in answer_
 * applies to the two TMSGBOX kinds, while a QMessageBox has its first button clicked. Modal
 * windows of other kinds are passed over.
 */
#include "support/boxwatcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace testsupport {

namespace {

QString labelText(QWidget* box, const char* name) {
  const auto* label = box->findChild<QLabel*>(QLatin1String(name));
  return label ? label->text() : QString();
}

}  // namespace

BoxWatcher::BoxWatcher() {
  timer_.setInterval(10);
  connect(&timer_, &QTimer::timeout, this, &BoxWatcher::poll);
  timer_.start();
}

QStringList BoxWatcher::messages() const {
  QStringList all;
  for (const ShownBox& b : boxes_) all << b.message;
  return all;
}

void BoxWatcher::poll() {
  QWidget* box = QApplication::activeModalWidget();
  // answered_ stops a box that is still up at the next tick from being recorded and answered
  // twice. It is a QPointer, so it turns null when the box is destroyed, and a later box at the
  // same address counts as new.
  if (!box || !box->isVisible() || box == answered_) return;
  if (auto* plain = qobject_cast<QMessageBox*>(box)) {
    answered_ = box;
    ShownBox shown;
    shown.kind = QStringLiteral("QMessageBox");
    shown.caption = plain->windowTitle();
    shown.message = plain->text();
    boxes_.push_back(shown);
    plain->buttons().value(0)->click();
    return;
  }
  const QString kind = box->objectName();
  if (kind != QLatin1String("TMSGBOX") && kind != QLatin1String("TMSGBOX_")) return;
  answered_ = box;
  ShownBox shown;
  shown.kind = kind;
  shown.caption = box->windowTitle();
  shown.title = labelText(box, "mType_");
  // Without the label, titleColour stays an invalid QColor.
  if (const auto* title = box->findChild<QLabel*>(QStringLiteral("mType_")))
    shown.titleColour = title->palette().color(QPalette::WindowText);
  shown.message = labelText(box, "mMsg_");
  shown.detailsLabel = labelText(box, "Label1");
  if (const auto* details = box->findChild<QPlainTextEdit*>(QStringLiteral("tech_details")))
    shown.details = details->toPlainText();
  auto* yes = box->findChild<QPushButton*>(QStringLiteral("ConYes"));
  auto* no = box->findChild<QPushButton*>(QStringLiteral("ConNo"));
  shown.yesText = yes->text();
  shown.noText = no->text();
  shown.yesVisible = yes->isVisible();
  shown.noVisible = no->isVisible();
  shown.closeButton = box->windowFlags().testFlag(Qt::WindowCloseButtonHint);
  // Stored before the answer, because closing the box may destroy the widgets these texts came
  // from.
  boxes_.push_back(shown);
  switch (answer_) {
    case Answer::Yes: QTest::mouseClick(yes, Qt::LeftButton); break;
    case Answer::No: QTest::mouseClick(no, Qt::LeftButton); break;
    case Answer::Escape: QTest::keyClick(box, Qt::Key_Escape); break;
  }
}

}  // namespace testsupport
