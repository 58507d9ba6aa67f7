#pragma once

#include <QObject>

class QMenu;
class QPainter;
class QRect;

// The tray menu's look: its items drawn by the agent (the text five blanks in
// from the item's left, the fill from x = 17, the separator a light line) and a
// light blue band over their left end with the maker's word reading upwards.
// The band is painted over the menu after the menu has painted its items.
class TTrayMenuBand : public QObject {
  Q_OBJECT

 public:
  // The look of a menu, kept as long as the menu lives.
  static void Attach(QMenu* menu, bool dpi120);

  int Width() const { return dpi120_ ? 24 : 20; }
  static constexpr int kHeight = 92;
  // Where the word's baseline starts, reading upwards.
  int WordBottom() const { return dpi120_ ? 67 : 58; }
  // Items are filled from here to their right edge.
  static constexpr int kFillLeft = 17;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TTrayMenuBand(QMenu* menu, bool dpi120);
  void DrawBar(QMenu* menu) const;

  bool dpi120_;
};
