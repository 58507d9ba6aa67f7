/*
 * Shows a small frameless box with one edit and hands the name typed there to AM. The event filter
 * passes key releases, and the press of Escape, to GrpNameKeyUp, which cancels on Escape, submits
 * on Enter and ignores other keys.
 */
#include "agent/dialogs/insertgrp.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include "agent/forms.h"
#include "agent/tam.h"
#include "agent/typedtext.h"
#include "foundation/texts.h"
#include "foundation/utility.h"
#include "platform/codepage.h"

namespace {
constexpr int kMargin = 4;
const QColor kFrame(131, 183, 254);
}  // namespace

TInsertGRP::TInsertGRP() : TAgentForm("InsertGRP") {
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
  QPalette frame = palette();
  frame.setColor(QPalette::Window, kFrame);
  setPalette(frame);
  setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin + 1);
  GrpName = Named(new QLineEdit(this), "GrpName");
  GrpName->setMaxLength(kMaxName);
  GrpName->setFixedSize(191, std::max(21, GrpName->sizeHint().height()));
  GrpName->installEventFilter(this);
  layout->addWidget(GrpName);
  FinishControls();
  // A 191 by 21 edit gives a window of 199 by 30; the extra pixel matches the larger bottom
  // margin.
  setFixedSize(GrpName->width() + 2 * kMargin, GrpName->height() + 2 * kMargin + 1);
}

bool TInsertGRP::eventFilter(QObject* watched, QEvent* event) {
  if (watched == GrpName && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // The dialog would close on Escape's press and keep the text.
    if (key == Qt::Key_Escape) {
      if (event->type() == QEvent::KeyPress) Quietly([&] { GrpNameKeyUp(key); });
      // Escape's release is swallowed as well, so the cancel runs once, on the press.
      return true;
    }
    if (event->type() == QEvent::KeyRelease) Quietly([&] { GrpNameKeyUp(key); });
  }
  return TAgentForm::eventFilter(watched, event);
}

// The box is there to be typed into: it takes the keyboard from whichever
// window had it, a chat window too.
void TInsertGRP::showEvent(QShowEvent* event) {
  TAgentForm::showEvent(event);
  raise();
  activateWindow();
  GrpName->setFocus();
}

void TInsertGRP::GrpNameKeyUp(int key) {
  if (key == Qt::Key_Escape) {
    GrpName->clear();
    close();
    return;
  }
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return;
  // Text the code page cannot carry leaves the box open with the text still in it.
  if (!typedtext::Carried(GrpName, GrpName->text(), AM ? AM->lang : language::English)) return;
  const std::string name = UT_trim(platform::toCodePage(GrpName->text()));
  // The name is already copied, so the edit can be emptied for the next use. A blank name just
  // closes the box.
  GrpName->clear();
  close();
  if (!name.empty() && AM) AM->InsertGroupKeyUp(name);
}
