#include "agent/typedtext.h"

#include <QApplication>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include "foundation/messagebox.h"
#include "foundation/texts.h"
#include "platform/codepage.h"

namespace typedtext {
namespace {

// The box is laid out for a few lines; a longer list is cut.
constexpr int kNamedAtMost = 12;

}  // namespace

QString Refusal(const QString& outside, int language) {
  QStringList named;
  for (qsizetype i = 0; i < outside.size();) {
    if (named.size() == kNamedAtMost) {
      named << QStringLiteral("...");
      break;
    }
    const qsizetype units = outside[i].isHighSurrogate() && i + 1 < outside.size() ? 2 : 1;
    // Each isolated, so that letters of a right-to-left script keep the order they were typed in.
    named << QChar(0x2068) + outside.mid(i, units) + QChar(0x2069);
    i += units;
  }
  return MSG_LKoveMsgStr(384, language).replace(QStringLiteral("%s"), named.join(QLatin1Char(' ')));
}

bool Carried(QWidget* box, const QString& text, int language) {
  const QString outside = platform::outsideCodePage(text);
  if (outside.isEmpty()) return true;
  if (box) box->setFocus();
  // Posted: the key that submitted the text is still on its way, and a dialog
  // it reaches would press the default button of a box it already holds.
  // open(), not exec(): whatever the session brings meanwhile is handled as usual.
  const QPointer<QWidget> owner = box ? box->window() : nullptr;
  const QString message = Refusal(outside, language);
  QTimer::singleShot(0, qApp, [owner, message, language] {
    foundation::TKOVEMSGBOX::Create(owner, 1, message, 1, language, false)->open();
  });
  return false;
}

}  // namespace typedtext
