#pragma once

#include "configurator/shownsettings.h"

#include <QStringList>

#include <string>
#include <vector>

class QWidget;
class TIniManager;

// One setting of the expert setup: its control, the key it edits, how the
// stored value is shown, what Reset Default puts in and how it is saved.
struct AdvancedSetting {
  enum class Kind {
    Interface,  // an editable list of the PC's network addresses
    Check,      // 1 or 0
    List,       // a fixed list; the value is base + the position
    Number,     // a number edit with its range
    Text,
  };
  enum class CheckShown {
    WhenOne,       // checked only for 1
    WhenNotZero,   // checked for anything but 0
    OneOrZero,     // 1 checks, 0 clears, anything else leaves the box alone
  };

  const char* page;     // the page's name
  const char* control;  // the control's name
  const char* label;    // its label's name; none for a check box
  int captionText;      // text id of the label or check box; 0 keeps the layout's caption
  const char* layoutCaption;
  const char* section;
  const char* key;
  Kind kind;
  int (*number)(const TIniManager&) = nullptr;
  std::string (*text)(const TIniManager&) = nullptr;

  CheckShown checkShown = CheckShown::WhenOne;
  bool resetChecked = false;

  QStringList (*items)(int language) = nullptr;
  int base = 0;         // the value of the first item
  int outsideIndex = 0; // the position a value outside the list shows
  int resetValue = 0;

  int low = 0, high = 0;
  bool showAnyValue = false;  // shown as stored even outside the range
  int shownOutside = 0;       // else what a value outside the range shows
  const char* resetText = "";
  int fieldText = 0, rangeText = 0;  // of the range message
  const char* notNumber = "";        // the message for a blank or no number
};

// In the order the window shows them, which is also the order the save
// checks and writes them in.
const std::vector<AdvancedSetting>& AdvancedSettings();

// Every key of the table as the window's controls would save it now: a number
// edit that holds no number gives its text, which the save's checks refuse.
std::vector<SettingValue> AdvancedControlSettings(const QWidget& window);
