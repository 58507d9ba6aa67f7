/*
 * Keeps a slide's quiz as text in a hidden shape and checks the typed fields that make one.
 * Writing goes from a Quiz through tagText into the shape that Slide::Item finds or AddTextbox
 * adds; reading goes back through parseTag. writeQuiz stores whatever it is given, so
 * validationMessage has to be asked first.
 */
#include "tagger/quizstorage.h"

#include "tagger/scanner.h"

#include <QRegularExpression>

#include <array>

namespace tagger {

namespace {

struct AnswerType {
  int typeCode;
  const char* caption;
};

// The row is the list item, typeCode is what the tag stores, and they differ: item 0 is stored as
// 2. Changing a code would misread tags already stored.
constexpr std::array<AnswerType, kAnswerTypeItems> kAnswerTypes{{
    {2, "1,2,3..."},
    {1, "A,B,C..."},
    {3, "Yes,No,Abstention"},
}};

// A text box of 10 by 10 points in the slide's top left corner.
constexpr int kHorizontal = 1;
constexpr double kTagBoxSize = 10.0;

}  // namespace

int typeCodeOfItem(int item) {
  if (item < 0 || item >= kAnswerTypeItems) return 0;
  return kAnswerTypes[static_cast<std::size_t>(item)].typeCode;
}

int itemOfTypeCode(int typeCode) {
  for (int item = 0; item < kAnswerTypeItems; ++item)
    if (kAnswerTypes[static_cast<std::size_t>(item)].typeCode == typeCode) return item;
  return -1;
}

QString answerTypeCaption(int item) {
  return QString::fromLatin1(kAnswerTypes.at(static_cast<std::size_t>(item)).caption);
}

int fieldNumber(const QString& text) {
  static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+$"));
  // Text such as "4a" or " 4" fails here and gives 0; 99999999999 passes but overflows int and
  // gives 0 below.
  if (!number.match(text).hasMatch()) return 0;
  bool ok = false;
  const int value = text.toInt(&ok);
  return ok ? value : 0;
}

QString tagText(const Quiz& quiz) {
  return QStringLiteral("%1 %2 %3 ").arg(quiz.total).arg(quiz.correct).arg(quiz.typeCode) + kTagFiller;
}

Quiz parseTag(const QString& text) {
  Quiz quiz;
  const ScanTarget targets[] = {&quiz.total, &quiz.correct, &quiz.typeCode};
  const std::string bytes = text.toStdString();
  // "4 2 1 This..." gives 4, 2 and 1. Reading stops at the first failure, so "4 x" leaves correct
  // and typeCode at 0.
  tagger::sscanf(bytes, "%d%d%d", targets);
  return quiz;
}

std::optional<QString> validationMessage(const QString& total, const QString& correct, int item) {
  // Blank comes first because fieldNumber gives 0 for it too, which would pick the "greater than
  // 0" message.
  if (total.isEmpty()) return QStringLiteral("Total Answer value can not be blank");
  if (correct.isEmpty()) return QStringLiteral("Correct  Answer value can not be blank");
  const int t = fieldNumber(total);
  const int c = fieldNumber(correct);
  if (t <= 0) return QStringLiteral("Please enter Total Answer greater than 0");
  if (c <= 0) return QStringLiteral("Please enter Correct Answer greater than 0");
  if (item < 0 || item >= kAnswerTypeItems) return QStringLiteral("Please Enter Answer Type.");
  if (c > t) return QStringLiteral("Correct answer can not be greater than Total answers.");
  if (item == kYesNoAbstentionItem && (t > 3 || c > 3))
    return QStringLiteral(
        "Please Enter Value less than 3 for Total Option and Answer Choice for this Answer Type");
  return std::nullopt;
}

std::optional<Quiz> readQuiz(Slide& slide) {
  const std::optional<Shape> tag = slide.Item(kTagShapeName);
  if (!tag) return std::nullopt;
  return parseTag(tag->Text());
}

void writeQuiz(Slide& slide, const Quiz& quiz) {
  std::optional<Shape> tag = slide.Item(kTagShapeName);
  if (!tag) tag = slide.AddTextbox(kHorizontal, 0, 0, kTagBoxSize, kTagBoxSize);
  // A new box has a generated name; without this line readQuiz would not find it and the next
  // write would add another.
  tag->setName(kTagShapeName);
  tag->setText(tagText(quiz));
  tag->setVisible(false);
}

bool deleteQuiz(Slide& slide) {
  std::optional<Shape> tag = slide.Item(kTagShapeName);
  if (!tag) return false;
  tag->Delete();
  return true;
}

}  // namespace tagger
