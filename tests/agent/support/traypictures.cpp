/*
 * Writes one plain square per presence and reads colours back from icons. Both WriteTrayPictures
 * and TrayColour use kPictures, so comparing TrayColour with ColourOf tells which picture is
 * shown.
 */
#include "support/traypictures.h"

#include <QDir>
#include <QImage>
#include <QPixmap>

namespace agenttest {

namespace {

struct TrayPicture {
  int presence;
  const char* file;
  QRgb colour;
};

// The colours must stay distinct and opaque, or two presences could not be told apart.
constexpr TrayPicture kPictures[] = {
    {0, "offline.ico", 0xff808080},     {1, "online.ico", 0xff00c000},       {2, "donotdisturb.ico", 0xffc00000},
    {3, "inconf.ico", 0xff0000c0},      {101, "notpresent.ico", 0xffc0c000}, {102, "notavailable.ico", 0xffc000c0},
};

}  // namespace

void WriteTrayPictures(const std::string& skinFolder) {
  const QString folder = QString::fromStdString(skinFolder) + QStringLiteral("Resource/ToolBarStatusImage/");
  QDir().mkpath(folder);
  for (const TrayPicture& p : kPictures) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(p.colour);
    // The content says what it is; the name stays the skin's.
    image.save(folder + QLatin1String(p.file), "PNG");
  }
}

QColor TrayColour(int presence) {
  // Presence 4 has no picture of its own and shares that of 3.
  if (presence == 4) presence = 3;
  for (const TrayPicture& p : kPictures)
    if (p.presence == presence) return QColor::fromRgba(p.colour);
  // An unknown presence gives an invalid colour, equal to what ColourOf returns for an icon
  // without a picture.
  return {};
}

QColor ColourOf(const QIcon& icon) {
  const QPixmap picture = icon.pixmap(16, 16);
  if (picture.isNull()) return {};
  const QImage image = picture.toImage();
  return image.pixelColor(image.width() / 2, image.height() / 2);
}

}  // namespace agenttest
