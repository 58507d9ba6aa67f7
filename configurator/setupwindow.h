#pragma once

#include <QString>
#include <QStringList>
#include <Qt>

#include <exception>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;
class TClient_Configuator;
class TImage;

// What the setup windows share.

// A fixed-size dialog frame with the system menu.
inline constexpr Qt::WindowFlags kSetupWindowFlags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint |
                                                     Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                                     Qt::WindowCloseButtonHint;

// The main window the setup windows work for; raises when there is none, so
// that a window made without it fails its creation.
TClient_Configuator& ConfiguratorMain();

// White ground and, behind the controls, the picture "Configurator/Generic.bmp"
// of the program folder as `Image1`: a double click shows the version box. A
// picture that cannot be read is said, and the window goes on without it.
TImage* AddBackgroundPicture(QWidget& window, TClient_Configuator& main);

// A new child control of `parent` with its name.
template <class W>
W* named(QWidget* parent, const char* name) {
  auto* w = new W(parent);
  w->setObjectName(QLatin1String(name));
  return w;
}

// A button in the configurator's look that Enter does not press.
QPushButton* SetupButton(QWidget* parent, const char* name);

// The buttons under a setup window's pages: Reset on the left; the window's
// own OK (`okName`, captioned "OK"), adv_ok and Cancel on the right.
struct SetupButtons {
  QPushButton* ok;
  QPushButton* adv_ok;
  QPushButton* adv_cancel;
  QPushButton* adv_reset;
};
// Lays the pages out over the window with the buttons below them. The pages
// cover the picture, which shows only around them.
SetupButtons LayOutSetupWindow(QWidget& window, QTabWidget* pages, const char* okName);

// The caption of a label, button, check box or group box.
void SetCaption(QWidget* control, const QString& text);

// A text of the settings files as a control shows it, and back.
QString fromSetting(const std::string& bytes);
std::string toSetting(const QString& text);

// An edit of a host or user name gets room for a usual one.
void MakeNameEdit(QLineEdit* edit);

// Filled by the program, every edit of the window shows the start of its
// text, as a user reads it, however narrow it is.
void ShowFromTheStart(const QWidget& window);

// Number edits take digits and control keys only; what is pasted is checked
// when the value is used. maxLength 0 leaves the length free.
void MakeNumberEdit(QLineEdit* edit, int maxLength = 0);

// The edit's trimmed text as a number; nothing when it is blank or not one.
std::optional<int> EditNumber(const QLineEdit* edit);
// The edit's number as the settings file stores it; where it holds none, its
// text, which the save's checks refuse before anything is written.
std::string NumberSetting(const QLineEdit* edit);

// "Please enter value of " followed by the field's text and its range text.
QString RangeMessage(int fieldText, int rangeText, int language);

// "Error in saving new configuration" and, on a line of its own, why the write
// failed.
QString SaveFailure(int language, const std::exception& failure);

// The media client's skins are the sub-folders of "med/" in its data folder,
// each named after its folder.
QString SkinFolder();
// The skin names of a skin folder sorted by name; empty when there are none or
// no folder.
QStringList ListSkinFolders(const QString& folder);
