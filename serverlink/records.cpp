/*
 * Turns records into separator-joined text and back, working from the tuple of field references
 * that a record's Wire returns. Encode walks the tuple and picks a WireText overload by the C++
 * type of the field; Decode splits the text, checks the number of pieces and walks the same tuple
 * through ReadPiece. Since both directions share one list, a field added to Wire is written and
 * read at the same position.
 */
#include "serverlink/records.h"

#include "foundation/error.h"
#include "foundation/utility.h"
#include "serverlink/integertext.h"

#include <exception>

namespace serverlink {

namespace {

std::string WireText(std::int32_t value) { return std::to_string(value); }
std::string WireText(const std::string& value) { return UT_msg_escape(value); }
std::string WireText(TDateTime value) { return UT_msg_escape(UT_DateToStr(value)); }

void ReadPiece(const std::string& piece, std::int32_t& field) {
  const auto value = ParseInteger(piece);
  if (!value) throw foundation::Error(InvalidIntegerText(piece));
  field = *value;
}
void ReadPiece(const std::string& piece, std::string& field) { field = UT_msg_unescape(piece); }
void ReadPiece(const std::string& piece, TDateTime& field) {
  field = UT_StrToDate(UT_msg_unescape(piece));
}

template <class Fields>
std::string EncodeFields(const Fields& fields, char separator) {
  std::string text;
  std::apply(
      [&](const auto&... field) {
        // A flag is needed here rather than a test for empty text: when the first field encodes to
        // nothing, the separator after it must still be written.
        bool first = true;
        ((text += first ? std::string() : std::string(1, separator), text += WireText(field),
          first = false),
         ...);
      },
      fields);
  return text;
}

// `required` pieces must be there; the fields after them are read only when
// present. `shown` is what the short-input error quotes.
template <class Fields>
void DecodeFields(const char* record, const std::string& text, char separator,
                  std::size_t required, Fields fields, const std::string& shown) {
  const std::string prefix = std::string("Error in ") + record + ".Decode(): ";
  StringList pieces;
  UT_Split(text, separator, pieces, true);
  if (pieces.size() < required)
    throw foundation::Error(prefix + "[" + shown + "]:" + std::to_string(pieces.size()));
  try {
    // Fields whose piece is missing stay untouched, and surplus pieces are ignored. The tuple
    // holds references, so even this by-value copy of it writes into the record.
    std::size_t next = 0;
    std::apply(
        [&](auto&... field) {
          ((next < pieces.size() ? (ReadPiece(pieces[next], field), ++next) : next), ...);
        },
        fields);
  } catch (const std::exception& e) {
    throw foundation::Error(prefix + e.what());
  }
}

}  // namespace

template <class R>
std::string WireRecord<R>::Encode(char separator) const {
  return EncodeFields(R::Wire(static_cast<const R&>(*this)), separator);
}

template <class R>
void WireRecord<R>::Decode(const std::string& text, char separator) {
  R& record = static_cast<R&>(*this);
  DecodeFields(R::kRecord, text, separator, R::kRequired, R::Wire(record),
               record.ShortInputQuote(text));
}

// The template bodies are visible only in this source, so a new record type needs its own line
// here or its callers fail to link.
template class WireRecord<TKOVEAgentCallJoin>;
template class WireRecord<TKOVEAgentInvite>;
template class WireRecord<TKOVEAgentPref>;
template class WireRecord<TKOVEAgentPrefDiff>;
template class WireRecord<TKOVEAgentMsg>;
template class WireRecord<TKOVEAgentBackDoorConf>;
template class WireRecord<TKOVEAgentCallLost>;
template class WireRecord<TKOVEAgentInvNewContact>;

}  // namespace serverlink
