#pragma once

#include <QDialog>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include <exception>
#include <functional>
#include <string>
#include <tuple>

class QBoxLayout;
class QCloseEvent;
class QLabel;

// What every long-lived window of the agent has in common: the main window as
// its owner, the main window's base font size and language at creation, the
// program's icon, labels that show "&" as it stands, captions that begin with
// the product name, and a close that only hides, since the forms live until
// the program ends.
class TAgentForm : public QDialog {
  Q_OBJECT

 public:
  // ownTaskbarButton: a window that can stay open beside the main window gets
  // a taskbar entry of its own.
  explicit TAgentForm(const char* objectName, bool ownTaskbarButton = false);

  int _FontSize;  // the main window's GetFontSize, 9 without a main window
  int Lang;       // the main window's lang, 0 without one

  // "quorvaneHovrel - " followed by a text of the wide table in Lang, or in
  // the column given.
  QString CaptionOf(int textId) const { return CaptionOf(textId, Lang); }
  static QString CaptionOf(int textId, int column);

 protected:
  // The dialogs' one font family, at a size derived from _FontSize.
  static QFont Verdana(int pointSize, bool bold = false);
  // A picture of the skin, its key colour (magenta) transparent.
  static QPixmap SkinPicture(const std::string& path);
  // A button's skin pictures as one icon: normal, disabled and, when given,
  // under the mouse.
  static QIcon SkinIcon(const std::string& normal, const std::string& disabled, const std::string& hot = {});
  // A handler whose failures are of no interest: the window stays usable.
  static void Quietly(const std::function<void()>& body);
  template <class W>
  static W* Named(W* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
  }

  // The band across the top of a dialog, added to `column`: "TitlePanel" on
  // the base colour with a picture label named `imageName` and "PanelTitle"
  // beside it. Answers the panel, the picture and the title.
  std::tuple<QWidget*, QLabel*, QLabel*> AddTitleBand(QBoxLayout* column, const char* imageName = "Image1");

  // Labels added after the base constructor ran show "&" literally too and
  // never read server texts as markup; call once the form's controls exist.
  void FinishControls();
  void closeEvent(QCloseEvent* event) override;
};
