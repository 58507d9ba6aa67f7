// Paints the agent's skin: every picture, icon and ring sound the main window
// and the dialogs load, into <folder>/Resource/... and <folder>/Audio/.
//
//   paintskin <folder>
//
// The pictures are drawn at their on-screen size with plain shapes and the
// project's colours, so they stay legible at 96 and 120 dpi (Qt scales them
// with the fonts). Keys: white is transparent in the contact tree's list,
// magenta in the bar, tab and button lists.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

const QColor kBlue(0x1f, 0x5f, 0xa8);
const QColor kLightBlue(0x83, 0xb7, 0xfe);
const QColor kGreen(0x2e, 0xa0, 0x43);
const QColor kRed(0xd0, 0x33, 0x2b);
const QColor kOrange(0xe8, 0x8a, 0x1a);
const QColor kGrey(0x9a, 0x9a, 0x9a);
const QColor kPurple(0x7a, 0x4f, 0xb0);
// Compared by exact value: Picture() drops antialiasing for this background, and the tab loop in
// main leaves pixels of this colour alone. A drawn shape must therefore not use it.
const QColor kMagenta(0xff, 0x00, 0xff);

using Painter = std::function<void(QPainter&, const QRectF&)>;

// The extension picks the format: .ico is written as ICO, anything else as BMP. Missing folders
// are made on the way. A failure is reported and returned, so main can go on with the other
// pictures and still end with an error.
bool Save(const QString& root, const QString& file, const QImage& image) {
  const QString path = root + QLatin1Char('/') + file;
  QDir().mkpath(QFileInfo(path).path());
  const bool ok = image.save(path, path.endsWith(QLatin1String(".ico")) ? "ICO" : "BMP");
  if (!ok) std::fprintf(stderr, "paintskin: cannot write %s\n", qPrintable(path));
  return ok;
}

// Fills a canvas with the background, then hands the painter the whole area as a rectangle
// starting at 0,0. RGB32 has no alpha, so transparency can be told only from the key colour.
QImage Picture(int width, int height, QColor background, const Painter& paint) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(background);
  QPainter p(&image);
  // Edges blended into the key colour would stay as a pink fringe.
  p.setRenderHint(QPainter::Antialiasing, background != kMagenta);
  p.setRenderHint(QPainter::TextAntialiasing, background != kMagenta);
  paint(p, QRectF(0, 0, width, height));
  return image;
}

// Returns a drawing function and not a drawing. The colour and the flag are captured by copy,
// because the function runs later, inside Picture(), when the arguments here are gone. The other
// factories below do the same.
Painter Dot(QColor colour, bool disabled = false) {
  return [=](QPainter& p, const QRectF& r) {
    const QColor c = disabled ? colour.lighter(170) : colour;
    p.setPen(QPen(c.darker(140), 1));
    p.setBrush(c);
    p.drawEllipse(r.adjusted(2, 2, -2, -2));
  };
}

Painter Bar(QColor colour) {
  return [=](QPainter& p, const QRectF& r) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // The margins are fixed, so the shape follows the picture: 10 by 4 in a 16 by 16 icon, 72 by
    // 18 in a 78 by 30 button.
    p.drawRect(r.adjusted(3, 6, -3, -6));
  };
}

Painter Group(QColor colour) {
  return [=](QPainter& p, const QRectF& r) {
    p.setPen(QPen(colour.darker(150), 1));
    p.setBrush(colour);
    // Two heads and a shared body, drawn in this order so that the later shapes cover part of the
    // earlier ones. In a 16 by 16 picture the heads are 8 across, at 1,3 and 7,5, and the body is
    // 14 by 6 from 1,9.
    p.drawEllipse(QRectF(r.left() + 1, r.top() + 3, r.width() / 2, r.height() / 2));
    p.drawEllipse(QRectF(r.center().x() - 1, r.top() + 5, r.width() / 2, r.height() / 2));
    p.drawRoundedRect(QRectF(r.left() + 1, r.center().y() + 1, r.width() - 2, r.height() / 2 - 2), 2, 2);
  };
}

Painter Arrow(bool down, QColor colour) {
  return [=](QPainter& p, const QRectF& r) {
    QPainterPath path;
    const qreal m = 3;
    // For 16 by 16 and a margin of 3, the flat edge lies at y 5 from x 3 to 13 and the tip at
    // 8,13; the other branch mirrors this, with the edge at y 11 and the tip at 8,3.
    if (down) {
      path.moveTo(r.left() + m, r.top() + m + 2);
      path.lineTo(r.right() - m, r.top() + m + 2);
      path.lineTo(r.center().x(), r.bottom() - m);
    } else {
      path.moveTo(r.left() + m, r.bottom() - m - 2);
      path.lineTo(r.right() - m, r.bottom() - m - 2);
      path.lineTo(r.center().x(), r.top() + m);
    }
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(path);
  };
}

// A rounded face lit from above; the pen is left white for the symbol on it.
void ButtonFace(QPainter& p, const QRectF& face, QColor colour, qreal radius, qreal stroke) {
  QLinearGradient fill(face.topLeft(), face.bottomLeft());
  fill.setColorAt(0, colour.lighter(130));
  fill.setColorAt(1, colour);
  p.setPen(QPen(colour.darker(150), stroke / 2));
  p.setBrush(fill);
  p.drawRoundedRect(face, radius, radius);
  // Set last, since the outline above needs its own pen. The symbols set no pen themselves and
  // depend on this one, and on the empty brush for shapes that are outlines only.
  p.setPen(QPen(Qt::white, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
}

// A big button: a rounded tile with its symbol.
Painter Tile(QColor colour, const std::function<void(QPainter&, const QRectF&)>& symbol) {
  // Capturing the reference by copy copies the function object behind it, so the symbol outlives
  // the call to Tile().
  return [=](QPainter& p, const QRectF& r) {
    const QRectF tile = r.adjusted(4, 4, -4, -4);
    ButtonFace(p, tile, colour, 10, 3);
    // A 78 by 67 picture has a 70 by 59 tile; a quarter off each side and 22 percent off top and
    // bottom leave 35 by about 33 for the symbol.
    symbol(p, tile.adjusted(tile.width() * 0.25, tile.height() * 0.22, -tile.width() * 0.25, -tile.height() * 0.22));
  };
}

void PhoneSymbol(QPainter& p, const QRectF& r) {
  QPainterPath path;
  // The handset is a curve over the body. Its control point lies a tenth of the height above the
  // area, but the curve rises only halfway to it, to a tenth below the top edge.
  path.moveTo(r.left(), r.top() + r.height() * 0.3);
  path.quadTo(r.center().x(), r.top() - r.height() * 0.1, r.right(), r.top() + r.height() * 0.3);
  p.drawPath(path);
  p.drawRect(QRectF(r.left() + r.width() * 0.2, r.center().y(), r.width() * 0.6, r.height() * 0.45));
}

void BubbleSymbol(QPainter& p, const QRectF& r) {
  p.drawRoundedRect(QRectF(r.left(), r.top(), r.width(), r.height() * 0.7), 6, 6);
  p.drawLine(QPointF(r.left() + r.width() * 0.3, r.top() + r.height() * 0.7), QPointF(r.left() + r.width() * 0.15, r.bottom()));
}

void EnvelopeSymbol(QPainter& p, const QRectF& r) {
  const QRectF e(r.left(), r.top() + r.height() * 0.15, r.width(), r.height() * 0.7);
  p.drawRect(e);
  p.drawLine(e.topLeft(), e.center());
  p.drawLine(e.topRight(), e.center());
}

void GlobeSymbol(QPainter& p, const QRectF& r) {
  // The shorter side sets the diameter, so the globe stays round in an area that is not square.
  const qreal s = std::min(r.width(), r.height());
  const QRectF g(r.center().x() - s / 2, r.center().y() - s / 2, s, s);
  p.drawEllipse(g);
  p.drawEllipse(g.adjusted(s * 0.3, 0, -s * 0.3, 0));
  p.drawLine(QPointF(g.left(), g.center().y()), QPointF(g.right(), g.center().y()));
}

void DoorSymbol(QPainter& p, const QRectF& r) {
  p.drawRect(QRectF(r.left() + r.width() * 0.45, r.top(), r.width() * 0.55, r.height()));
  p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.left() + r.width() * 0.6, r.center().y()));
  // The arrow points into the door: its tip, at 60 percent of the width, lies past the door's left
  // edge at 45. The head reaches 6 pixels up and down at any size, while the rest scales.
  p.drawLine(QPointF(r.left() + r.width() * 0.4, r.center().y() - 6), QPointF(r.left() + r.width() * 0.6, r.center().y()));
  p.drawLine(QPointF(r.left() + r.width() * 0.4, r.center().y() + 6), QPointF(r.left() + r.width() * 0.6, r.center().y()));
}

void HangUpSymbol(QPainter& p, const QRectF& r) {
  p.drawLine(r.topLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomLeft());
}

// A wide glass button: a rounded bar with its symbol in the middle, so it
// reads the same in every language.
Painter Glass(QColor colour, const std::function<void(QPainter&, const QRectF&)>& symbol) {
  return [=](QPainter& p, const QRectF& r) {
    const QRectF bar = r.adjusted(3, 3, -3, -3);
    ButtonFace(p, bar, colour, 6, 2);
    // For 78 by 30 the bar is 72 by 24 and the symbol gets a 16 by 16 square at 31,7. A bar no
    // taller than 8 would leave nothing to draw in.
    const qreal s = bar.height() - 8;
    symbol(p, QRectF(bar.center().x() - s / 2, bar.center().y() - s / 2, s, s));
  };
}

// A paper plane heading right: "send".
void SendSymbol(QPainter& p, const QRectF& r) {
  QPainterPath path;
  path.moveTo(r.left(), r.top() + r.height() * 0.1);
  path.lineTo(r.right(), r.center().y());
  path.lineTo(r.left(), r.bottom() - r.height() * 0.1);
  path.lineTo(r.left() + r.width() * 0.25, r.center().y());
  path.closeSubpath();
  p.setBrush(Qt::white);
  p.drawPath(path);
}

// A speech bubble struck through: "clear the messages".
void ClearSymbol(QPainter& p, const QRectF& r) {
  BubbleSymbol(p, r);
  p.drawLine(QPointF(r.left(), r.bottom()), QPointF(r.right(), r.top()));
}

Painter Text(const QString& text, QColor colour, int pixelSize, bool bold = true) {
  return [=](QPainter& p, const QRectF& r) {
    QFont f(QStringLiteral("DejaVu Sans"));
    // A size in pixels keeps the text the same in the bitmap whatever the dpi, which a size in
    // points would not.
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    p.setFont(f);
    p.setPen(colour);
    p.drawText(r, Qt::AlignCenter, text);
  };
}

Painter Gradient(QColor top, QColor bottom) {
  return [=](QPainter& p, const QRectF& r) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(r, g);
  };
}

// A mono PCM WAV of tones, each (frequency, milliseconds); 0 Hz is a pause.
bool SaveWav(const QString& path, const std::vector<std::pair<int, int>>& tones) {
  constexpr int rate = 22050;
  QByteArray samples;
  for (const auto& [frequency, ms] : tones) {
    // At 22050 samples a second, 60 ms give 1323 samples. The product is an int, which limits one
    // tone to about 97 seconds.
    const int n = rate * ms / 1000;
    for (int i = 0; i < n; ++i) {
      // Ramps over 200 samples, about 9 ms, at both ends: the first sample has factor 0, sample
      // 100 has 0.5. Without this the jump where a tone breaks off would click.
      const double fade = std::min(1.0, std::min(i, n - i) / 200.0);
      const double v = frequency ? std::sin(2 * M_PI * frequency * i / rate) * 0.4 * fade : 0;
      const qint16 s = static_cast<qint16>(v * 32767);
      samples.append(reinterpret_cast<const char*>(&s), 2);
    }
  }
  auto u32 = [](QByteArray& b, quint32 v) { b.append(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [](QByteArray& b, quint16 v) { b.append(reinterpret_cast<const char*>(&v), 2); };
  QByteArray wav("RIFF");
  // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for
  // the data header make 36, plus the samples.
  u32(wav, 36 + samples.size());
  wav.append("WAVEfmt ");
  // The format chunk: 16 bytes long, PCM, one channel, the rate, bytes per second, 2 bytes per
  // frame, 16 bits. The fields depend on each other, so a change of width or channels must be
  // carried through bytes per second and per frame as well.
  u32(wav, 16);
  u16(wav, 1);
  u16(wav, 1);
  u32(wav, rate);
  u32(wav, rate * 2);
  u16(wav, 2);
  u16(wav, 16);
  wav.append("data");
  u32(wav, samples.size());
  wav.append(samples);
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(wav) == wav.size();
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before QGuiApplication, which picks its platform on construction; offscreen lets the
  // program run without a display. The application object is needed for the fonts in Text().
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: paintskin <folder>\n");
    return 2;
  }
  const QString root = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/Resource");
  bool ok = true;
  auto put = [&](const QString& file, int w, int h, QColor background, const Painter& paint) {
    // Save() stands left of &&, so it runs even after an earlier failure; the other way round the
    // first error would skip the rest.
    ok = Save(root, file, Picture(w, h, background, paint)) && ok;
  };

  put("BackGroundImage/bgimage.bmp", 356, 520, Qt::white, Gradient(QColor(0xf4, 0xf8, 0xff), QColor(0xdc, 0xe8, 0xfa)));

  struct Status {
    const char* name;
    QColor colour;
  };
  const Status statuses[] = {{"online", kGreen}, {"offline", kGrey}, {"donotdisturb", kRed},
                             {"inconf", kPurple}, {"notpresent", kOrange}, {"notavailable", kRed.darker(130)}};
  // Each status gives three files: a dot, a paler dot with "dis" in the name, and the first dot
  // again as an icon.
  for (const Status& s : statuses) {
    put(QStringLiteral("StatusImage/%1.bmp").arg(s.name), 16, 16, Qt::white, Dot(s.colour));
    put(QStringLiteral("StatusImage/%1dis.bmp").arg(s.name), 16, 16, Qt::white, Dot(s.colour, true));
    ok = Save(root, QStringLiteral("ToolBarStatusImage/%1.ico").arg(s.name),
              Picture(16, 16, Qt::white, Dot(s.colour)).convertToFormat(QImage::Format_ARGB32)) && ok;
  }
  put("StatusImage/terminal.bmp", 16, 16, Qt::white, Bar(kBlue));
  put("StatusImage/groupimage.bmp", 16, 16, Qt::white, Group(kBlue));
  put("StatusImage/groupimagepu.bmp", 16, 16, Qt::white, Group(kLightBlue));

  for (const char* name : {"symbol", "symbollog", "symbolinfo", "symbolmsg", "symbolcall", "symbolupdate"})
    put(QStringLiteral("SymbolImage/%1.bmp").arg(name), 40, 40, kBlue, Text(QStringLiteral("qH"), Qt::white, 18));
  ok = Save(root, "SymbolImage/ICO_Brand.ico", Picture(16, 16, kBlue, Text("q", Qt::white, 13))) && ok;
  ok = Save(root, "SymbolImage/ICO_Brand_32.ico", Picture(32, 32, kBlue, Text("qH", Qt::white, 15))) && ok;
  put("SymbolImage/logo.bmp", 76, 40, Qt::white, Text(QStringLiteral("quorvane"), kBlue, 14));
  put("InfoImage/infologo.bmp", 158, 96, Qt::white, Text(QStringLiteral("quorvaneHovrel"), kBlue, 16));

  put("BarImage/enterinconf.bmp", 16, 16, kMagenta, Dot(kPurple));
  put("BarImage/chatkove1.bmp", 16, 16, kMagenta, Dot(kBlue));
  put("BarImage/chatkove2.bmp", 16, 16, kMagenta, Dot(kLightBlue));
  put("BarImage/callkove1.bmp", 16, 16, kMagenta, Dot(kOrange));
  put("BarImage/callkove2.bmp", 16, 16, kMagenta, Dot(kOrange.lighter(140)));

  put("TabImage/tabup.bmp", 80, 24, Qt::white, Gradient(QColor(0xee, 0xf2, 0xf8), QColor(0xd6, 0xdf, 0xeb)));
  put("TabImage/tabdown.bmp", 80, 24, Qt::white, Gradient(QColor(0xff, 0xff, 0xff), QColor(0xea, 0xf1, 0xfb)));
  const std::pair<const char*, Painter> tabs[] = {
      {"contactstab", Group(kBlue)}, {"searchtab", Dot(kBlue)}, {"lostcalltab", Dot(kOrange)},
      {"logintab", Dot(kGreen)},     {"setuptab", Bar(kBlue)},  {"sessiontab", Bar(kPurple)}};
  for (const auto& [name, paint] : tabs) {
    put(QStringLiteral("TabImage/%1.bmp").arg(name), 16, 16, kMagenta, paint);
    // The inactive picture: the same shape, paler, on the same key colour.
    QImage inactive = Picture(16, 16, kMagenta, paint);
    // Only the shape is made paler; lighter() on the key colour would change it, and the area
    // round the shape would no longer match. The exact comparison is enough because Picture() drew
    // without antialiasing on magenta.
    for (int y = 0; y < inactive.height(); ++y)
      for (int x = 0; x < inactive.width(); ++x)
        if (inactive.pixelColor(x, y) != kMagenta) inactive.setPixelColor(x, y, inactive.pixelColor(x, y).lighter(140));
    ok = Save(root, QStringLiteral("TabImage/%1").arg(name) + QStringLiteral("2.bmp"), inactive) && ok;
  }

  put("LoginImage/login.bmp", 16, 16, kMagenta, Dot(kGreen));
  put("SetupImage/setupclientzt.bmp", 16, 16, kMagenta, Bar(kBlue));
  put("SetupImage/setuphovrel.bmp", 16, 16, kMagenta, Bar(kGreen));

  put("ContactsImage/uparrowup.bmp", 16, 16, kMagenta, Arrow(false, kBlue));
  put("ContactsImage/uparrowdown.bmp", 16, 16, kMagenta, Arrow(false, kBlue.darker(140)));
  put("ContactsImage/downarrowup.bmp", 16, 16, kMagenta, Arrow(true, kBlue));
  put("ContactsImage/downarrowdown.bmp", 16, 16, kMagenta, Arrow(true, kBlue.darker(140)));
  put("ContactsImage/filtercontact.bmp", 16, 16, kMagenta, Dot(kLightBlue));
  put("ContactsImage/strip.bmp", 4, 75, Qt::white, Gradient(QColor(0xf0, 0xf4, 0xfa), QColor(0xc9, 0xd7, 0xea)));
  struct Big {
    const char* name;
    QColor colour;
    void (*symbol)(QPainter&, const QRectF&);
  };
  const Big bigs[] = {{"call", kGreen, PhoneSymbol},     {"callstop", kRed, HangUpSymbol},
                      {"chat", kBlue, BubbleSymbol},     {"mail", kOrange, EnvelopeSymbol},
                      {"weblink", kPurple, GlobeSymbol}, {"enterinconf", kBlue.darker(120), DoorSymbol}};
  // One symbol in three tiles: its own colour, a lighter one for rollover, grey for disabled.
  for (const Big& b : bigs) {
    put(QStringLiteral("ContactsImage/%1enabled.bmp").arg(b.name), 78, 67, kMagenta, Tile(b.colour, b.symbol));
    put(QStringLiteral("ContactsImage/%1rollover.bmp").arg(b.name), 78, 67, kMagenta, Tile(b.colour.lighter(120), b.symbol));
    put(QStringLiteral("ContactsImage/%1disabled.bmp").arg(b.name), 78, 67, kMagenta, Tile(kGrey, b.symbol));
  }

  for (const char* name : {"searchenabled", "searchrollover", "search2", "searchinv"})
    put(QStringLiteral("SearchImage/%1.bmp").arg(name), 16, 16, kMagenta, Dot(kBlue));
  put("SearchImage/addprefenabled.bmp", 16, 16, kMagenta, Text("+", kGrey, 15));
  put("SearchImage/addprefrollover.bmp", 16, 16, kMagenta, Text("+", kGreen, 15));
  put("InvSRImage/srmsg.bmp", 16, 16, kMagenta, Dot(kLightBlue));
  put("LostCallImage/lostcallend.bmp", 16, 16, kMagenta, Dot(kGrey));
  put("LostCallImage/lostcalljoin.bmp", 16, 16, kMagenta, Dot(kGreen));
  put("LostCallImage/lostcallsubst.bmp", 16, 16, kMagenta, Dot(kOrange));
  put("LostCallImage/lostcallbackdoor.bmp", 16, 16, kMagenta, Dot(kPurple));
  put("InviteNewContact/cancelinv.bmp", 16, 16, kMagenta, Text("x", kRed, 14));
  put("InviteNewContact/sendinv.bmp", 16, 16, kMagenta, Text("+", kGreen, 15));
  for (const char* name : {"resetsetup", "savesetup", "exitsetup"})
    put(QStringLiteral("OptionImage/%1.bmp").arg(name), 78, 30, kMagenta, Bar(kBlue));
  for (const char* name : {"makecallenabled", "makecalldisabled", "makecallrollover"})
    put(QStringLiteral("CallingImage/%1.bmp").arg(name), 78, 67, kMagenta, Tile(kGreen, PhoneSymbol));
  put("CallingImage/addanonimousen.bmp", 16, 16, kMagenta, Text("+", kGreen, 15));
  put("CallingImage/addanonimousdis.bmp", 16, 16, kMagenta, Text("+", kGrey, 15));
  put("CallingImage/deleteext.bmp", 16, 16, kMagenta, Text("x", kRed, 14));
  using Symbol = void (*)(QPainter&, const QRectF&);
  const std::pair<const char*, Symbol> chatButtons[] = {{"sendmessage", SendSymbol}, {"clearmessages", ClearSymbol}};
  for (const auto& [name, symbol] : chatButtons) {
    put(QStringLiteral("ChatImage/%1enabled.bmp").arg(name), 78, 30, kMagenta, Glass(kBlue, symbol));
    put(QStringLiteral("ChatImage/%1rollover.bmp").arg(name), 78, 30, kMagenta, Glass(kBlue.lighter(120), symbol));
    put(QStringLiteral("ChatImage/%1disabled.bmp").arg(name), 78, 30, kMagenta, Glass(kGrey, symbol));
  }
  for (const char* name : {"acceptenabled", "acceptrollover"})
    put(QStringLiteral("CalledImage/%1.bmp").arg(name), 78, 30, kMagenta, Bar(kGreen));
  for (const char* name : {"refuseenabled", "refuserollover"})
    put(QStringLiteral("CalledImage/%1.bmp").arg(name), 78, 30, kMagenta, Bar(kRed));
  for (const char* name : {"closeup", "closedown", "msgaddprefenabled", "msgaddprefrollover"})
    put(QStringLiteral("MsgImage/%1.bmp").arg(name), 16, 16, kMagenta, Dot(kBlue));

  const QString audio = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/Audio/");
  // Two pairs of 60 ms tones around an 80 ms pause, 320 ms in all: 7056 samples, or 14112 bytes of
  // sound behind the 44-byte header.
  ok = SaveWav(audio + "PellicorRing.wav", {{480, 60}, {620, 60}, {0, 80}, {480, 60}, {620, 60}}) && ok;
  ok = SaveWav(audio + "PellichatRing.wav", {{880, 90}, {0, 40}, {660, 120}}) && ok;
  // 0 when every file was written, 1 when at least one failed; a wrong call ended with 2 above.
  return ok ? 0 : 1;
}
