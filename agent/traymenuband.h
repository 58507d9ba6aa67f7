#pragma once

#include <QObject>

class QMenu;

// The tray menu's vertical band: a light blue strip down its left edge with
// the maker's word reading upwards. Painted over the menu after the menu has
// painted itself; the items keep clear of it through the menu's margin.
class TTrayMenuBand : public QObject {
  Q_OBJECT

 public:
  // The band of a menu that lives as long as the menu.
  static void Attach(QMenu* menu, bool dpi120);

  int Width() const { return dpi120_ ? 24 : 20; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TTrayMenuBand(QMenu* menu, bool dpi120);
  void DrawBar(QMenu* menu) const;

  bool dpi120_;
};
