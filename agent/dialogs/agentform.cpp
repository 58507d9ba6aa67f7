/*
 * Sets up what the derived dialogs build on: owner, fonts, skin pictures, a title band and a close
 * that hides. A derived constructor runs after this one has copied font size and language from the
 * main window, adds its controls, then calls FinishControls(). Steps that may throw go through
 * Quietly().
 */
#include "agent/dialogs/agentform.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QIcon>
#include <QLabel>

#include "agent/forms.h"
#include "agent/imagelist.h"
#include "agent/tam.h"
#include "foundation/mainwindowinfo.h"
#include "foundation/systemhelpers.h"
#include "foundation/texts.h"

TAgentForm::TAgentForm(const char* objectName, bool ownTaskbarButton)
    : QDialog(AM.data(), ownTaskbarButton ? Qt::Window : Qt::Dialog),
      _FontSize(AM ? AM->GetFontSize() : foundation::kFontSizeWithoutMainWindow),
      Lang(AM ? AM->lang : 0) {
  setObjectName(QLatin1String(objectName));
  if (AM) {
    const std::string& icon = GetOS() < 10 ? AM->iconwhitepath : AM->icon32whitepath;
    setWindowIcon(QIcon(QString::fromStdString(icon)));
  }
}

QString TAgentForm::CaptionOf(int textId, int column) {
  return QLatin1String(TAM::kCaption) + QStringLiteral(" - ") + MSG_LKoveMsgStr(textId, column);
}

QFont TAgentForm::Verdana(int pointSize, bool bold) {
  QFont font(QStringLiteral("verdana"));
  font.setPointSize(pointSize);
  font.setBold(bold);
  return font;
}

QPixmap TAgentForm::SkinPicture(const std::string& path) { return skinPicture(path); }

QIcon TAgentForm::SkinIcon(const std::string& normal, const std::string& disabled, const std::string& hot) {
  QIcon icon(SkinPicture(normal));
  // An empty path adds no picture, so Qt derives that state from the normal one.
  if (!disabled.empty()) icon.addPixmap(SkinPicture(disabled), QIcon::Disabled);
  if (!hot.empty()) icon.addPixmap(SkinPicture(hot), QIcon::Active);
  return icon;
}

void TAgentForm::Quietly(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception&) {
  }
}

std::tuple<QWidget*, QLabel*, QLabel*> TAgentForm::AddTitleBand(QBoxLayout* column, const char* imageName) {
  auto* panel = Named(new QWidget(this), "TitlePanel");
  panel->setAutoFillBackground(true);
  panel->setBackgroundRole(QPalette::Base);
  auto* band = new QHBoxLayout(panel);
  auto* image = Named(new QLabel(panel), imageName);
  auto* title = Named(new QLabel(panel), "PanelTitle");
  band->addWidget(image);
  band->addWidget(title, 1);
  column->addWidget(panel);
  return {panel, image, title};
}

void TAgentForm::FinishControls() {
  // The search is recursive, so labels nested in panels are reached too.
  for (QLabel* label : findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
}

void TAgentForm::closeEvent(QCloseEvent* event) {
  // QDialog's own handler would call reject() and emit finished(); hide() emits nothing, so a form
  // whose closing is an answer overrides this, as TAUTHPROXY does.
  event->ignore();
  hide();
}
