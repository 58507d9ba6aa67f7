#pragma once

#include <QAbstractButton>
#include <QList>
#include <QPixmap>
#include <QString>

#include <array>

namespace foundation {

enum TPaintMode {
  pmNormal = 0,       // the picture stretched to the drawn size
  pmCrop = 1,         // drawn as pmNormal; only marks the button as cropped
  pmTransparent = 2,  // the colour of the picture's top-left pixel is left out
};

// A picture button: one of six pictures by its state (up, pressed, disabled,
// each with a roll-over variant while the mouse is over it), stretched to the
// drawn size Wdt x Ht, with an optional caption centred over it.
//
// Its own enabled state (SetEnabled) is apart from the widget's: a button
// that is not enabled still takes the mouse and shows its disabled picture,
// but never clicks. "Pressed" is the state set with SetGiu, not the mouse.
class TEzRgnBtn : public QAbstractButton {
  Q_OBJECT

 public:
  enum Picture { PicUp, PicDown, PicDsbld, PicRollUp, PicRollDown, PicRollDsbld };

  explicit TEzRgnBtn(QWidget* parent = nullptr);

  // The button keeps its own copy of the picture.
  void SetPicture(Picture which, const QPixmap& picture);
  // A null pixmap when the button holds no picture there.
  QPixmap GetPicture(Picture which) const { return pictures_[which]; }

  // Image 2 becomes the pressed picture when the list holds more than two
  // images, image 3 the disabled picture when it holds more than three.
  void SetImageList(const QList<QPixmap>& images);

  void SetEnabled(bool enabled);
  bool Enabled() const { return FEnabled; }
  bool GetDisabled() const { return !FEnabled; }

  void SetGiu(bool down);
  bool Giu() const { return FDown; }

  void SetPaintMode(TPaintMode mode);
  TPaintMode PaintMode() const { return FPaintMode; }
  bool Croped() const { return FPaintMode == pmCrop; }

  void SetCaption(const QString& caption) { setText(caption); }
  QString Caption() const { return text(); }
  void SetFont(const QFont& font);

  // The drawn size; the widget takes it whenever it draws a picture.
  void SetWdt(int width);
  void SetHt(int height);
  int Wdt() const { return FWdt; }
  int Ht() const { return FHt; }

  // Free text for the owner.
  QString Param;

  // A click, only while the button is enabled.
  void Click();

 signals:
  void OnMouseEnter();
  void OnMouseLeave();
  void OnMouseDown(const QPoint& pos);
  void OnMouseUp(const QPoint& pos);
  void OnMouseRDwn(const QPoint& pos);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  const QPixmap& chosenPicture() const;

  std::array<QPixmap, 6> pictures_;
  QList<QPixmap> imageList_;
  TPaintMode FPaintMode = pmNormal;
  bool FDown = false;
  bool FEnter = false;
  bool FEnabled = true;
  int FHt = 35;
  int FWdt = 61;
};

}  // namespace foundation
