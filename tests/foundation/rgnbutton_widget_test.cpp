/*
 * Checks which picture a TEzRgnBtn draws, how large it draws it, and which signals the mouse
 * raises. The fixture gives each of the six picture slots its own flat colour, so a single pixel
 * of a grabbed image tells which one was used. Enabled state, SetGiu and the pointer being over
 * the button together select the picture, while clicks and mouse signals are counted separately.
 * Mouse events are sent through helpers, and each setup ends with a leave so that tests start from
 * the same state.
 */
#include "foundation/rgnbutton.h"

#include "support/mouse.h"

#include <QApplication>
#include <QPainter>
#include <gtest/gtest.h>

#include <ostream>

namespace {

using foundation::TEzRgnBtn;
using testsupport::click;
using testsupport::enter;
using testsupport::leave;
using testsupport::press;
using testsupport::release;

// The default of 8 x 6 is far smaller than the drawn size, so a picture covers the button only if
// it is stretched.
QPixmap solid(QColor colour, QSize size = QSize(8, 6)) {
  QPixmap p(size);
  p.fill(colour);
  return p;
}

const QColor kUp(10, 200, 10), kDown(200, 10, 10), kDsbld(90, 90, 90), kRollUp(10, 240, 240),
    kRollDown(240, 120, 10), kRollDsbld(160, 160, 160);

// A button as the main window sets one up: six pictures, drawn at 78 x 67.
class PictureButton : public testing::Test {
 protected:
  void SetUp() override {
    button.SetPicture(TEzRgnBtn::PicUp, solid(kUp));
    button.SetPicture(TEzRgnBtn::PicDown, solid(kDown));
    button.SetPicture(TEzRgnBtn::PicDsbld, solid(kDsbld));
    button.SetPicture(TEzRgnBtn::PicRollUp, solid(kRollUp));
    button.SetPicture(TEzRgnBtn::PicRollDown, solid(kRollDown));
    button.SetPicture(TEzRgnBtn::PicRollDsbld, solid(kRollDsbld));
    button.SetWdt(78);
    button.SetHt(67);
    // Deliberately not 78 x 67: the size test relies on the button changing its own size when it
    // draws.
    button.setGeometry(0, 0, 61, 35);
    QObject::connect(&button, &QAbstractButton::clicked, [this] { ++clicks; });
    button.show();
    QApplication::processEvents();
    leave(&button);  // the offscreen pointer may rest on the new window
  }

  // grab() paints the button anew, so the result reflects the current state without waiting for a
  // paint event. The centre pixel is enough because each picture has one colour.
  QColor shown() {
    const QImage img = button.grab().toImage();
    return img.pixelColor(img.width() / 2, img.height() / 2);
  }

  TEzRgnBtn button;
  int clicks = 0;
};

// Points at one of the colours above, which is read when the test runs, not when the case is
// listed.
struct StateCase {
  bool enabled;
  bool giu;
  bool over;
  const QColor* picture;
};

void PrintTo(const StateCase& c, std::ostream* os) {
  *os << (c.enabled ? "enabled" : "disabled") << (c.giu ? "_pressed" : "") << (c.over ? "_over" : "");
}

class PictureByState : public PictureButton, public testing::WithParamInterface<StateCase> {};

TEST_P(PictureByState, ShowsThePictureOfItsState) {
  const StateCase c = GetParam();
  button.SetEnabled(c.enabled);
  button.SetGiu(c.giu);
  if (c.over) enter(&button);
  EXPECT_EQ(shown(), *c.picture);
  leave(&button);
  // Once the pointer has left, the roll-over picture must give way to the plain one. A disabled
  // button shows kDsbld whether or not SetGiu was set.
  EXPECT_EQ(shown(), c.enabled ? (c.giu ? kDown : kUp) : kDsbld);
}

INSTANTIATE_TEST_SUITE_P(States, PictureByState,
                         testing::Values(StateCase{true, false, false, &kUp}, StateCase{true, false, true, &kRollUp},
                                         StateCase{true, true, false, &kDown}, StateCase{true, true, true, &kRollDown},
                                         StateCase{false, true, false, &kDsbld},
                                         StateCase{false, false, true, &kRollDsbld}));

TEST_F(PictureButton, AMousePressAloneDoesNotShowThePressedPicture) {
  enter(&button);
  press(&button, QPoint(5, 5));
  // The pressed picture follows SetGiu and not the mouse button, so the roll-over picture stays.
  EXPECT_EQ(shown(), kRollUp);
  release(&button, QPoint(5, 5));
}

TEST_F(PictureButton, TakesItsDrawnSizeOnceItDrawsAPicture) {
  EXPECT_EQ(button.size(), QSize(78, 67));
  const QImage img = button.grab().toImage();
  // The last pixel of 78 x 67. An unstretched 8 x 6 picture would not reach it.
  EXPECT_EQ(img.pixelColor(77, 66), kUp);  // stretched over the whole drawn size
}

TEST(PictureButtonWithoutPictures, KeepsItsSizeAndDrawsNothing) {
  QWidget host;
  host.resize(100, 100);
  TEzRgnBtn button(&host);
  button.setGeometry(0, 0, 40, 30);
  host.show();
  QApplication::processEvents();
  leave(&button);
  EXPECT_EQ(button.size(), QSize(40, 30));
  // Kept as the reference for a button that has drawn nothing, since the background colour depends
  // on the style.
  const QImage empty = button.grab().toImage();
  button.SetPicture(TEzRgnBtn::PicUp, solid(Qt::red));
  QApplication::processEvents();
  EXPECT_NE(button.grab().toImage().pixelColor(5, 5), empty.pixelColor(5, 5));
  // SetWdt and SetHt were not called, so the first picture brings the default drawn size of 61 x
  // 35 in place of 40 x 30.
  EXPECT_EQ(button.size(), QSize(61, 35));
}

TEST_F(PictureButton, ANotEnabledButtonNeverClicks) {
  button.SetEnabled(false);
  click(&button, QPoint(5, 5));
  // A click made from code must be refused just like one made with the mouse.
  button.Click();
  EXPECT_EQ(clicks, 0);
  button.SetEnabled(true);
  EXPECT_EQ(shown(), kUp);
  click(&button, QPoint(5, 5));
  EXPECT_EQ(clicks, 1);
}

TEST_F(PictureButton, ADoubleClickGivesOneClick) {
  click(&button, QPoint(5, 5));
  testsupport::doubleClick(&button, QPoint(5, 5));
  // This release ends the second press of the double click and must not count as another click.
  release(&button, QPoint(5, 5));
  EXPECT_EQ(clicks, 1);
}

TEST_F(PictureButton, MouseEventsAreRaisedWithTheirPosition) {
  QList<QString> seen;
  QObject::connect(&button, &TEzRgnBtn::OnMouseEnter, [&] { seen << "enter"; });
  QObject::connect(&button, &TEzRgnBtn::OnMouseLeave, [&] { seen << "leave"; });
  QObject::connect(&button, &TEzRgnBtn::OnMouseDown,
                   [&](QPoint p) { seen << QStringLiteral("down %1,%2").arg(p.x()).arg(p.y()); });
  QObject::connect(&button, &TEzRgnBtn::OnMouseUp, [&](QPoint p) { seen << QStringLiteral("up %1").arg(p.x()); });
  QObject::connect(&button, &TEzRgnBtn::OnMouseRDwn, [&](QPoint p) { seen << QStringLiteral("right %1").arg(p.x()); });
  enter(&button);
  enter(&button);  // already over it: nothing more
  EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
  click(&button, QPoint(7, 3));
  press(&button, QPoint(9, 9), Qt::RightButton);
  release(&button, QPoint(9, 9), Qt::RightButton);
  leave(&button);
  // The right button raises only its own signal on the press; its release adds no "up", and it
  // doesn't count as a click.
  EXPECT_EQ(seen, (QList<QString>{"enter", "down 7,3", "up 7", "right 9", "leave"}));
  EXPECT_EQ(clicks, 1);
}

TEST_F(PictureButton, TransparentModeLeavesOutTheTopLeftColour) {
  // A magenta frame two pixels wide around green. The inner block ends the painter before the
  // pixmap is handed over.
  QPixmap framed = solid(Qt::magenta, QSize(10, 10));
  {
    QPainter p(&framed);
    p.fillRect(2, 2, 6, 6, Qt::green);
  }
  button.SetPicture(TEzRgnBtn::PicUp, framed);
  EXPECT_EQ(button.grab().toImage().pixelColor(1, 1), QColor(Qt::magenta));
  button.SetPaintMode(foundation::pmTransparent);
  const QImage img = button.grab().toImage();
  EXPECT_NE(img.pixelColor(1, 1), QColor(Qt::magenta));
  // Stretched from 10 to 78 the frame is about 15 pixels wide, so (1, 1) lies in it and (39, 33)
  // in the green. Only the colour of the top left pixel may vanish.
  EXPECT_EQ(img.pixelColor(39, 33), QColor(Qt::green));
}

TEST_F(PictureButton, CaptionIsCentredOverThePicture) {
  button.SetPicture(TEzRgnBtn::PicUp, solid(Qt::white));
  QFont f = button.font();
  // A size in pixels keeps the text equally large whatever the screen resolution.
  f.setPixelSize(20);
  button.SetFont(f);
  button.SetCaption(QStringLiteral("Call"));
  const QImage img = button.grab().toImage();
  QRect ink;
  // Grows a rectangle around the pixels darker than mid grey. On the white picture those are the
  // caption, so the centre of the rectangle is the centre of the text.
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qGray(img.pixel(x, y)) < 128) ink |= QRect(x, y, 1, 1);
  ASSERT_FALSE(ink.isEmpty());
  EXPECT_NEAR(ink.center().x(), 39, 3);
  EXPECT_NEAR(ink.center().y(), 33, 4);
}

TEST(PictureButtonImageList, PressedPictureFromThreeImagesDisabledFromFour) {
  const QList<QPixmap> three{solid(Qt::red), solid(Qt::green), solid(Qt::blue)};
  TEzRgnBtn button;
  button.SetImageList(three);
  // Copies of a pixmap share their cache key, so equal keys show that this very image was taken.
  // The third image goes to PicDown, a fourth to PicDsbld, and PicUp is left unset by a list of
  // three.
  EXPECT_EQ(button.GetPicture(TEzRgnBtn::PicDown).cacheKey(), three[2].cacheKey());
  EXPECT_TRUE(button.GetPicture(TEzRgnBtn::PicDsbld).isNull());
  EXPECT_TRUE(button.GetPicture(TEzRgnBtn::PicUp).isNull());
  const QList<QPixmap> four = three + QList<QPixmap>{solid(Qt::yellow)};
  button.SetImageList(four);
  EXPECT_EQ(button.GetPicture(TEzRgnBtn::PicDsbld).cacheKey(), four[3].cacheKey());
}

}  // namespace
