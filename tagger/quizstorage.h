#pragma once

#include "tagger/presentationfile.h"

#include <QString>

#include <optional>

// The quiz of a slide: three numbers in the text of a hidden text box named
// "XJQ_TAG", which the player of the lesson reads back.
namespace tagger {

inline const QString kTagShapeName = QStringLiteral("XJQ_TAG");
inline const QString kTagFiller = QStringLiteral(
    "This is kadhgfkgdskgfsdkgfksdgfjksdgkfjksdgkfjsdjkgfjksdjkfgjksdfkgsdkfjksdjkfksdgfsdgfksdgkfgsdkgfksdgfksdgf ");

struct Quiz {
  int total = 0;     // answers offered
  int correct = 0;   // the right one, from 1
  int typeCode = 0;  // 1 letters, 2 numbers, 3 yes, no, abstention
  bool operator==(const Quiz&) const = default;
};

// Answer types as the list shows them: item 0 numbers, item 1 letters, item
// 2 yes/no/abstention.
int typeCodeOfItem(int item);
// The list item of a stored type code; -1 for a code the list does not have.
int itemOfTypeCode(int typeCode);
QString answerTypeCaption(int item);
inline constexpr int kAnswerTypeItems = 3;
inline constexpr int kYesNoAbstentionItem = 2;

// What a field holds as a number: a decimal number with an optional sign and
// nothing else, else 0.
int fieldNumber(const QString& text);

// "<total> <correct> <type code> " and the filler.
QString tagText(const Quiz& quiz);
// The numbers at the start of a tag text; what cannot be read stays 0.
Quiz parseTag(const QString& text);

// The first thing wrong with the fields, in the words the user is shown;
// nothing when the quiz may be stored.
std::optional<QString> validationMessage(const QString& total, const QString& correct, int item);

// The slide's tag shape, read; nothing when the slide has none.
std::optional<Quiz> readQuiz(Slide& slide);
// Stores the quiz in the slide's tag shape, adding one when there is none.
void writeQuiz(Slide& slide, const Quiz& quiz);
// False when the slide had no tag.
bool deleteQuiz(Slide& slide);

}  // namespace tagger
