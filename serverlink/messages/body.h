#pragma once

#include "foundation/scrambler.h"
#include "foundation/utility.h"
#include "serverlink/messages/messagetypes.h"
#include "serverlink/pools.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The body of a protocol message: items key=value joined by "?". Each message
// class states its keys once, in a table of (key, kind, new value, read default,
// member); the table writes, reads and initialises every message of the class.

namespace serverlink {

class TKOVEMessageSpecialized {
 public:
  TKOVEMessageSpecialized() = default;
  TKOVEMessageSpecialized(const TKOVEMessageSpecialized&) = delete;
  TKOVEMessageSpecialized& operator=(const TKOVEMessageSpecialized&) = delete;
  virtual ~TKOVEMessageSpecialized() = default;

  // The body text; also kept as Aux.
  std::string Encode();
  // Reads the first "$"-piece of the body, which becomes Aux. Raises
  // foundation::Error for an empty body; record and pool errors pass through.
  void Decode(const std::string& body);

  // Every key of the class, in wire order.
  virtual std::string EncodeAux() const = 0;
  // Splits Aux into items and reads the keys from them.
  virtual void DecodeAux();
  // The one-line form the session logs; secrets show as "xxx".
  virtual std::string Dump() const = 0;

  // The unescaped value of the first item with that key (case-sensitive);
  // empty when there is none.
  std::string GetExtVar(const std::string& name) const;
  std::string GetExtStrVar(const std::string& name, const std::string& fallback) const;
  std::int32_t GetExtIntVar(const std::string& name, std::int32_t fallback) const;

  std::int32_t SrcId() const { return FSrcId; }
  void SetSrcId(std::int32_t value) { FSrcId = value; }
  std::int32_t DstId() const { return FDstId; }
  void SetDstId(std::int32_t value) { FDstId = value; }
  const std::string& Aux() const { return FAux; }
  void SetAux(const std::string& value) { FAux = value; }

 private:
  StringList fields;  // the items of the body being read, while it is read
  std::int32_t FSrcId = -1;
  std::int32_t FDstId = -1;
  std::string FAux = "--";
};

// How a class writes its log line.
enum class LogForm {
  Aux,          // name("aux")
  AuxUnquoted,  // name(aux)
  AuxCut,       // name("first 70 characters of aux...")
  Encoded,      // name("body written afresh from the fields")
  Fields,       // a text of chosen fields, laid out per class
};

struct MessageInfo {
  KoveMessageType typeId;
  std::string_view logName;
  LogForm logForm;
};

// `name(` + aux + `)` in the given form, with the values of UserPwd, Cookie and
// Token shown as "xxx" (before any cut).
std::string AuxDump(std::string_view logName, const std::string& aux, LogForm form);

template <class M>
struct MessageKey {
  std::string name;
  std::function<void(M&)> setNew;
  std::function<std::string(const M&)> write;  // the value as it goes on the wire
  std::function<void(M&)> read;                // from the items of the body being read
};

template <class M>
using KeyTable = std::vector<MessageKey<M>>;

namespace detail {

// Records go in a body with "$" between fields, pools with "$" between records and
// "~" between fields.
template <class T>
std::string EmbeddedText(const T& object) {
  if constexpr (requires { object.Encode('$', '~'); })
    return object.Encode('$', '~');
  else
    return object.Encode('$');
}

template <class T>
void ReadEmbedded(T& object, const std::string& text) {
  if constexpr (requires { object.Decode(text, '$', '~'); })
    object.Decode(text, '$', '~');
  else
    object.Decode(text, '$');
}

// The wire value of a missing record, pool or list; "=" read back means missing.
inline const std::string kAbsent = "=";

std::string WriteList(const std::optional<StringList>& list, bool hex);
std::optional<StringList> ReadList(const std::string& value, bool hex);

}  // namespace detail

// The kinds of body values.
template <class M>
struct Key {
  static MessageKey<M> Int(std::string name, std::int32_t M::*field, std::int32_t newValue,
                           std::int32_t fallback) {
    return {name, [=](M& m) { m.*field = newValue; },
            [=](const M& m) { return std::to_string(m.*field); },
            [=](M& m) { m.*field = m.GetExtIntVar(name, fallback); }};
  }

  // Written unsigned; read through the signed conversion, so values above the
  // signed range read as the default.
  static MessageKey<M> Unsigned(std::string name, std::uint32_t M::*field,
                                std::uint32_t newValue, std::int32_t fallback) {
    return {name, [=](M& m) { m.*field = newValue; },
            [=](const M& m) { return std::to_string(m.*field); },
            [=](M& m) { m.*field = static_cast<std::uint32_t>(m.GetExtIntVar(name, fallback)); }};
  }

  static MessageKey<M> Text(std::string name, std::string M::*field, std::string newValue,
                            std::string fallback) {
    return {name, [=](M& m) { m.*field = newValue; },
            [=](const M& m) { return UT_var_escape(m.*field); },
            [=](M& m) { m.*field = m.GetExtStrVar(name, fallback); }};
  }

  // A record or a pool, in hexadecimal form; new and default: missing.
  template <class T>
  static MessageKey<M> Object(std::string name, std::unique_ptr<T> M::*field) {
    return {name, [=](M& m) { (m.*field).reset(); },
            [=](const M& m) {
              const auto& object = m.*field;
              return UT_var_escape(object ? OPAQUE_encodeHex(detail::EmbeddedText(*object))
                                          : detail::kAbsent);
            },
            [=](M& m) {
              const std::string value = m.GetExtStrVar(name, detail::kAbsent);
              if (value == detail::kAbsent) {
                (m.*field).reset();
                return;
              }
              auto object = std::make_unique<T>();
              detail::ReadEmbedded(*object, OPAQUE_decodeHex(value));
              m.*field = std::move(object);
            }};
  }

  // Items joined by "$"; a hex list carries each item in hexadecimal form.
  static MessageKey<M> List(std::string name, std::optional<StringList> M::*field,
                            bool hex = false) {
    return {name, [=](M& m) { (m.*field).reset(); },
            [=](const M& m) { return detail::WriteList(m.*field, hex); },
            [=](M& m) { m.*field = detail::ReadList(m.GetExtStrVar(name, detail::kAbsent), hex); }};
  }
  static MessageKey<M> HexList(std::string name, std::optional<StringList> M::*field) {
    return List(std::move(name), field, true);
  }
};

// The layout of a field-form log line:
//   name("label=value;label=value" label=value)
// with the tail items after the closing quote and `close` at the end.
template <class M>
struct FieldForm {
  using Show = std::function<std::string(const M&)>;
  struct Item {
    std::string label;
    Show show;
  };
  std::vector<Item> quoted;
  std::vector<Item> tail{};
  std::string close = ")";
};

// What a field-form item shows.
template <class M>
struct Show {
  using Fn = typename FieldForm<M>::Show;

  static Fn Value(std::int32_t M::*field) {
    return [=](const M& m) { return std::to_string(m.*field); };
  }
  static Fn Value(std::string M::*field) {
    return [=](const M& m) { return m.*field; };
  }
  static Fn Masked() {
    return [](const M&) { return std::string("xxx"); };
  }
  // The first name of every contact, each followed by a blank.
  static Fn FirstNames(std::unique_ptr<TKOVEAgentPrefPool> M::*field, std::string absent) {
    return [=](const M& m) {
      const auto& pool = m.*field;
      if (!pool) return absent;
      std::string names;
      for (int i = 0; i < pool->GetCount(); ++i)
        names += pool->GetKOVEAgentPrefByOrdId(i)->GetName() + " ";
      return names;
    };
  }
  // Every item, each followed by a blank.
  static Fn Items(std::optional<StringList> M::*field, std::string absent) {
    return [=](const M& m) {
      const auto& list = m.*field;
      if (!list) return absent;
      std::string items;
      for (const auto& item : *list) items += item + " ";
      return items;
    };
  }
  static Fn Count(std::optional<StringList> M::*field, std::string absent) {
    return [=](const M& m) {
      const auto& list = m.*field;
      return list ? std::to_string(list->size()) : absent;
    };
  }
};

// The base of every message class M. M gives `static constexpr MessageInfo
// kInfo`, `static const KeyTable<M>& Keys()` and, for the field form,
// `static const FieldForm<M>& LogFields()`; its constructor calls SetNewValues.
template <class M>
class KeyedMessage : public TKOVEMessageSpecialized {
 public:
  std::string EncodeAux() const override {
    std::string body;
    for (const auto& key : M::Keys()) {
      if (!body.empty()) body += '?';
      body += key.name + "=" + key.write(self());
    }
    return body;
  }

  void DecodeAux() override {
    TKOVEMessageSpecialized::DecodeAux();
    for (const auto& key : M::Keys()) key.read(self());
  }

  std::string Dump() const override {
    const MessageInfo& info = M::kInfo;
    if constexpr (M::kInfo.logForm == LogForm::Fields) {
      const FieldForm<M>& form = M::LogFields();
      std::string text = std::string(info.logName) + "(\"";
      for (const auto& item : form.quoted) {
        if (&item != &form.quoted.front()) text += ';';
        text += item.label + "=" + item.show(self());
      }
      text += '"';
      for (const auto& item : form.tail) text += " " + item.label + "=" + item.show(self());
      return text + form.close;
    } else {
      const bool encoded = info.logForm == LogForm::Encoded;
      return AuxDump(info.logName, encoded ? EncodeAux() : Aux(), info.logForm);
    }
  }

 protected:
  KeyedMessage() = default;
  void SetNewValues() {
    for (const auto& key : M::Keys()) key.setNew(self());
  }

 private:
  M& self() { return static_cast<M&>(*this); }
  const M& self() const { return static_cast<const M&>(*this); }
};

// Requests carry the user's own id and the session cookie first.
template <class M>
class SignedRequest : public KeyedMessage<M> {
 public:
  std::int32_t DbId() const { return FDbId; }
  void SetDbId(std::int32_t value) { FDbId = value; }
  const std::string& Cookie() const { return FCookie; }
  void SetCookie(const std::string& value) { FCookie = value; }

 protected:
  static KeyTable<M> SignedKeys(std::initializer_list<MessageKey<M>> more) {
    KeyTable<M> keys{Key<M>::Int("DbId", &SignedRequest::FDbId, -1, -1),
                     Key<M>::Text("Cookie", &SignedRequest::FCookie, "", "")};
    keys.insert(keys.end(), more);
    return keys;
  }

  std::int32_t FDbId = -1;
  std::string FCookie;
};

template <std::size_t N>
struct LogNameText {
  constexpr LogNameText(const char (&text)[N]) { std::copy_n(text, N, value); }
  constexpr std::string_view view() const { return {value, N - 1}; }
  char value[N];
};

// The requests that carry nothing but the user's id and cookie.
template <KoveMessageType Type, LogNameText Name>
class SignedOnlyMessage final : public SignedRequest<SignedOnlyMessage<Type, Name>> {
 public:
  static constexpr MessageInfo kInfo{Type, Name.view(), LogForm::Aux};
  SignedOnlyMessage() { this->SetNewValues(); }

 private:
  friend KeyedMessage<SignedOnlyMessage>;
  static const KeyTable<SignedOnlyMessage>& Keys() {
    static const KeyTable<SignedOnlyMessage> keys = SignedOnlyMessage::SignedKeys({});
    return keys;
  }
};

}  // namespace serverlink
