/*
 * Describes the expert setup's settings as one table of rows and reads the window's controls back
 * through it. A builder for each kind of control fills a row: where the value is stored, how to
 * read it from a TIniManager, and what a reset puts in. The rows hold plain function pointers and
 * string literals, so they can be copied freely. AdvancedControlSettings walks the same table,
 * finds each control by its object name and turns its state into the text to store.
 */
#include "configurator/advancedsetup_settings.h"

#include "configurator/configtexts.h"
#include "configurator/inimanager.h"
#include "configurator/setupwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <climits>

namespace {

using S = AdvancedSetting;
using T = TIniManager;

// The list position is what gets stored, so with a base of 0 "Microsoft" is 0 and "XJQ" is 1.
// Another order would change the meaning of values already stored.
QStringList renderers(int) { return {QStringLiteral("Microsoft"), QStringLiteral("XJQ")}; }
// Text 15 stands at position 0 and text 14 at position 1, so the flip settings store 0 and 1 in
// this order.
QStringList noYes(int language) { return {ConfigText(15, language), ConfigText(14, language)}; }
// Both ends are included: numbers(1, 6) gives the six items 1 to 6, and a last below first gives
// an empty list.
QStringList numbers(int first, int last) {
  QStringList items;
  for (int n = first; n <= last; ++n) items << QString::number(n);
  return items;
}
QStringList zeroToSix(int) { return numbers(0, 6); }
QStringList zeroToTen(int) { return numbers(0, 10); }
QStringList zeroOrOne(int) { return numbers(0, 1); }
QStringList oneToSix(int) { return numbers(1, 6); }

S base(const char* page, const char* control, const char* label, int captionText, const char* section, const char* key,
       S::Kind kind) {
  // The empty braces give each field not set here its default, so both readers stay null until a
  // builder sets the one its kind uses. The row keeps pointers, not copies of the text, so the
  // arguments must live as long as the table.
  S s{};
  s.page = page;
  s.control = control;
  s.label = label;
  s.captionText = captionText;
  s.layoutCaption = "";
  s.section = section;
  s.key = key;
  s.kind = kind;
  return s;
}

S interfaceList(const char* control, const char* label, int captionText, const char* key,
                std::string (*field)(const T&)) {
  S s = base("Network", control, label, captionText, "NETWORK", key, S::Kind::Interface);
  s.text = field;
  return s;
}

// A check box carries its own caption, hence the null label. Unless a row says otherwise, Reset
// Default clears the box; audio_enable and Auto_Open_Doc pass true and get it checked.
S check(const char* page, const char* control, int captionText, const char* section, const char* key,
        int (*field)(const T&), S::CheckShown shown, bool resetChecked = false) {
  S s = base(page, control, nullptr, captionText, section, key, S::Kind::Check);
  s.number = field;
  s.checkShown = shown;
  s.resetChecked = resetChecked;
  return s;
}

S layoutCheck(S s, const char* caption) {
  s.layoutCaption = caption;
  return s;
}

// outsideIndex counts positions, not values. aud_r_buffer has firstValue 1 and outsideIndex 3, so
// a stored 9 shows position 3, which is the item 4.
S list(const char* page, const char* control, const char* label, int captionText, const char* section,
       const char* key, int (*field)(const T&), QStringList (*items)(int), int firstValue, int outsideIndex,
       int resetValue) {
  S s = base(page, control, label, captionText, section, key, S::Kind::List);
  s.number = field;
  s.items = items;
  s.base = firstValue;
  s.outsideIndex = outsideIndex;
  s.resetValue = resetValue;
  return s;
}

// shownOutside -1: the stored value is shown whatever it is.
S number(const char* page, const char* control, const char* label, int captionText, const char* section, const char* key, int (*field)(const T&), int low, int high, int shownOutside,
         const char* resetText, int fieldText, int rangeText, const char* notNumber) {
  // The value shown for a number outside the range and the one Reset Default puts in are
  // independent: for RecLight_time a stored 700 is above 600 and shows 20, while a reset gives 30.
  S s = base(page, control, label, captionText, section, key, S::Kind::Number);
  s.number = field;
  s.low = low;
  s.high = high;
  // bitrate_data and key_data pass -1. It is then only a mark and not a value to show, so
  // showAnyValue has to be looked at before shownOutside.
  s.showAnyValue = shownOutside < 0;
  s.shownOutside = shownOutside;
  s.resetText = resetText;
  s.fieldText = fieldText;
  s.rangeText = rangeText;
  s.notNumber = notNumber;
  return s;
}

S text(const char* page, const char* control, const char* label, int captionText, const char* section, const char* key,
       std::string (*field)(const T&), const char* resetText) {
  S s = base(page, control, label, captionText, section, key, S::Kind::Text);
  s.text = field;
  s.resetText = resetText;
  return s;
}

// The argument is a member path, so INT(SENDER.PACK) becomes a lambda that returns
// store.SENDER.PACK. It captures nothing, which is what lets it convert to the plain function
// pointer in the row.
#define INT(expr) [](const T& store) -> int { return store.expr; }
#define TEXT(expr) [](const T& store) -> std::string { return store.expr; }

constexpr auto WhenOne = S::CheckShown::WhenOne;
constexpr auto WhenNotZero = S::CheckShown::WhenNotZero;
constexpr auto OneOrZero = S::CheckShown::OneOrZero;

}  // namespace

const std::vector<AdvancedSetting>& AdvancedSettings() {
  // Built on the first call and then shared, so the returned reference stays valid until the
  // program ends. key_data uses INT_MAX to have no upper limit short of what an int holds.
  static const std::vector<AdvancedSetting> table = {
      interfaceList("cmbsnd_server", "cmbsnd_server_caption", 178, "NIC_SEND", TEXT(NETWORK.NIC_SEND)),
      interfaceList("cmbric_server", "cmbric_server_caption", 179, "NIC_REC", TEXT(NETWORK.NIC_REC)),
      layoutCheck(check("Network", "dgramtunnel", 0, "COMMUNICATION", "DGRAMTUNNEL", INT(COMMUNICATION.DGRAMTUNNEL),
                        WhenOne),
                  "TCP over UDP"),
      list("Sender1", "render_s_data", "render_s_data_caption", 183, "SENDER", "RENDER", INT(SENDER.RENDER),
           renderers, 0, 1, 1),
      list("Sender1", "flip_s_data", "flip_s_data_caption", 184, "SENDER", "FLIP", INT(SENDER.FLIP), noYes, 0, 0, 0),
      list("Sender1", "meq_data", "meq_data_caption", 185, "SENDER", "MEQ", INT(SENDER.MEQ), zeroToSix, 0, 0, 2),
      number("Sender1", "packet_data", "packet_data_caption", 391, "SENDER", "PACK", INT(SENDER.PACK), 100, 65535,
             1200, "1200", 391, 378, "Packet size must be valid"),
      number("Sender1", "RecLight_time", "RecLight_time_caption", 188, "SENDER", "LFP", INT(SENDER.LFP), 1, 600, 20,
             "30", 188, 379, "Small receiver period must be valid"),
      list("Sender1", "render_s_aud_data", "render_s_aud_data_caption", 189, "SENDER", "RENDER_AUDIO",
           INT(SENDER.RENDER_AUDIO), renderers, 0, 0, 0),
      number("Sender1", "bitrate_data", "bitrate_data_caption", 191, "VIDEOCONFIG", "KBPS", INT(VIDEOCONFIG.KBPS), 1,
             10000, -1, "350", 191, 380, "Bitrate[kbit/s] value must be valid"),
      number("Sender1", "key_data", "key_data_caption", 187, "VIDEOCONFIG", "KFI", INT(VIDEOCONFIG.KFI), 1, INT_MAX,
             -1, "80", 187, 381, "Key interval value must be vaild"),
      check("Sender1", "bitFlag_", 193, "VIDEOCONFIG", "STRICT_BITRATE", INT(VIDEOCONFIG.STRICT_BITRATE),
            OneOrZero),
      check("Sender1", "audio_enable", 192, "SENDER", "AUTO_ENABLE_AUDIO", INT(SENDER.AUTO_ENABLE_AUDIO),
            WhenNotZero, true),
      check("Sender1", "GDI_SEND", 194, "SENDER", "GDI", INT(SENDER.GDI), WhenOne),
      layoutCheck(check("Sender1", "DeInterlace", 0, "SENDER", "DEINTERLACE", INT(SENDER.DEINTERLACE), WhenOne),
                  "DeInterlace"),
      list("Receiver", "render_r_data", "render_video_caption", 196, "RECEIVER", "RENDER", INT(RECEIVER.RENDER),
           renderers, 0, 1, 1),
      list("Receiver", "flip_r_data", "flip_caption", 197, "RECEIVER", "FLIP", INT(RECEIVER.FLIP), noYes, 0, 0, 0),
      list("Receiver", "pp_data", "pp_caption", 198, "RECEIVER", "PP", INT(RECEIVER.PP), zeroToTen, 0, 0, 0),
      list("Receiver", "tf_data", "tf_caption", 199, "RECEIVER", "TF", INT(RECEIVER.TF), zeroOrOne, 0, 0, 0),
      list("Receiver", "render_r_aud_data", "render_audio_caption", 200, "RECEIVER", "RENDER_AUDIO",
           INT(RECEIVER.RENDER_AUDIO), renderers, 0, 1, 1),
      list("Receiver", "aud_r_buffer", "audio_buffer_caption", 201, "RECEIVER", "AUDIO_BUFFER",
           INT(RECEIVER.AUDIO_BUFFER), oneToSix, 1, 3, 3),
      layoutCheck(check("Receiver", "GDI_REC", 0, "RECEIVER", "GDI", INT(RECEIVER.GDI), WhenOne), "Force GDI"),
      check("Receiver", "multicast_loop", 394, "RECEIVER", "multicast_loop", INT(RECEIVER.multicast_loop), WhenOne),
      number("datacast", "data_kbps", "data_kbps_caption", 191, "DATACAST", "KBPS", INT(DATACAST.KBPS), 4, 10000,
             250, "250", 191, 382, "Bitrate[kbit/s] value must be valid"),
      number("datacast", "data_pack", "data_pack_caption", 391, "DATACAST", "PACK", INT(DATACAST.PACK), 100, 65535,
             950, "950", 391, 378, "Packet size must be valid"),
      check("datacast", "Auto_Open_Doc", 202, "DATACAST", "AUTO_OPEN", INT(DATACAST.AUTO_OPEN), WhenNotZero, true),
      number("screensharing", "Screen_Bitrate", "Screen_Bitrate_caption", 191, "SCREENSHARE", "KBPS",
             INT(SCREENSHARE.KBPS), 4, 10000, 250, "250", 191, 382, "Bitrate[kbit/s] value must be valid"),
      number("screensharing", "Screen_fps", "Screen_fps_caption", 186, "SCREENSHARE", "FPS", INT(SCREENSHARE.FPS),
             1, 20, 5, "5", 186, 390, "Fps value must be valid"),
      check("routing", "enable_route", 180, "ROUTING", "DO", INT(ROUTING.DO), WhenNotZero),
      text("help", "hlp_file_path", "hlp_path_caption", 206, "HELP", "HELP_PATH", TEXT(HELP.HELP_PATH),
           "help\\manualerapido_installazione_configurazione_usoquorvane.pdf"),
      check("antivirus", "antivirus_enable", 207, "ANTIVIRUS", "ENABLE", INT(ANTIVIRUS.ENABLE), WhenNotZero),
      text("antivirus", "antivirus_path", "antivirus_path_label", 209, "ANTIVIRUS", "ANTIVIRUS_PATH",
           TEXT(ANTIVIRUS.ANTIVIRUS_PATH), "C:\\Programmi\\FSI\\F-Prot\\FP-Win.exe"),
      text("antivirus", "antivirus_cmd", "antivirus_commandline_label", 210, "ANTIVIRUS", "CMDLINE",
           TEXT(ANTIVIRUS.CMDLINE), "$FILE$"),
  };
  return table;
}

std::vector<SettingValue> AdvancedControlSettings(const QWidget& window) {
  std::vector<SettingValue> values;
  for (const AdvancedSetting& s : AdvancedSettings()) {
    // findChild searches all levels below the window, so a control is found on whichever page it
    // sits. The casts below are not checked at run time: the name must exist and the kind in the
    // row must agree with the real widget.
    QWidget* control = window.findChild<QWidget*>(QLatin1String(s.control));
    std::string value;
    switch (s.kind) {
      case S::Kind::Interface: value = toSetting(static_cast<QComboBox*>(control)->currentText().trimmed()); break;
      // Only 1 and 0 come out. A stored 5 that a WhenNotZero box shows as checked therefore reads
      // back as 1.
      case S::Kind::Check: value = static_cast<QCheckBox*>(control)->isChecked() ? "1" : "0"; break;
      case S::Kind::List: value = std::to_string(s.base + static_cast<QComboBox*>(control)->currentIndex()); break;
      case S::Kind::Number: value = NumberSetting(static_cast<QLineEdit*>(control)); break;
      // Unlike the network address, this text is not trimmed, so blanks at either end are part of
      // the value.
      case S::Kind::Text: value = toSetting(static_cast<QLineEdit*>(control)->text()); break;
    }
    values.push_back({s.section, s.key, value});
  }
  return values;
}
