#include "serverlink/messages/body.h"

#include "foundation/error.h"
#include "serverlink/integertext.h"

namespace serverlink {

std::string TKOVEMessageSpecialized::Encode() {
  FAux = EncodeAux();
  return FAux;
}

void TKOVEMessageSpecialized::Decode(const std::string& body) {
  if (body.empty())
    throw foundation::Error("ERROR in TKOVEMessageSpecialized.Decode(): body is empty");
  FAux = body.substr(0, body.find('$'));
  DecodeAux();
  // Read into the fields, the items are a copy of Aux no longer needed.
  fields.clear();
}

void TKOVEMessageSpecialized::DecodeAux() {
  // Always from Aux alone: an empty first piece must not let the pieces after
  // the first "$" be read as items.
  UT_Split(FAux, '?', fields, true);
}

std::string TKOVEMessageSpecialized::GetExtVar(const std::string& name) const {
  if (name.empty()) return {};
  for (const auto& item : fields) {
    // An item of exactly one "=", with the name before it.
    const std::size_t equals = item.find('=');
    if (equals != name.size() || item.compare(0, equals, name) != 0 ||
        item.find('=', equals + 1) != std::string::npos)
      continue;
    std::string value = item.substr(equals + 1);
    // Every escape token holds an underscore: a value without one, as a
    // record in hexadecimal form, reads as it stands.
    return value.find('_') == std::string::npos ? value : UT_var_unescape(value);
  }
  return {};
}

std::string TKOVEMessageSpecialized::GetExtStrVar(const std::string& name,
                                                  const std::string& fallback) const {
  std::string value = GetExtVar(name);
  if (value.empty()) return fallback;
  return value;
}

std::int32_t TKOVEMessageSpecialized::GetExtIntVar(const std::string& name,
                                                   std::int32_t fallback) const {
  const std::string value = GetExtVar(name);
  if (value.empty()) return fallback;
  return ParseInteger(UT_var_unescape(value)).value_or(fallback);
}

namespace {

bool IsSecretKey(std::string_view key) {
  return key == "UserPwd" || key == "Cookie" || key == "Token";
}

// The items of `aux` between "?", a secret's value as "xxx", appended to `out`.
void AppendMasked(std::string_view aux, std::string& out) {
  while (true) {
    const std::size_t end = aux.find('?');
    const std::string_view item = aux.substr(0, end);
    const std::size_t equals = item.find('=');
    if (equals != std::string_view::npos && IsSecretKey(item.substr(0, equals))) {
      out += item.substr(0, equals);
      out += "=xxx";
    } else {
      out += item;
    }
    if (end == std::string_view::npos) return;
    out += '?';
    aux.remove_prefix(end + 1);
  }
}

}  // namespace

std::string AuxDump(std::string_view logName, const std::string& aux, LogForm form) {
  const bool quoted = form != LogForm::AuxUnquoted;
  std::string text(logName);
  text += quoted ? "(\"" : "(";
  if (form == LogForm::AuxCut) {
    std::string masked;
    AppendMasked(aux, masked);
    text += UT_dump2(masked, 70);
  } else {
    text.reserve(text.size() + aux.size() + 2);
    AppendMasked(aux, text);
  }
  text += quoted ? "\")" : ")";
  return text;
}

namespace detail {

std::string WriteList(const std::optional<StringList>& list, bool hex) {
  if (!list) return UT_var_escape(kAbsent);
  std::string joined;
  for (std::size_t i = 0; i < list->size(); ++i) {
    if (i > 0) joined += '$';
    joined += hex ? OPAQUE_encodeHex((*list)[i]) : (*list)[i];
  }
  return UT_var_escape(joined);
}

std::optional<StringList> ReadList(const std::string& value, bool hex) {
  if (value == kAbsent) return std::nullopt;
  StringList list;
  UT_Split(value, '$', list, true);
  if (hex)
    for (auto& item : list) item = OPAQUE_decodeHex(item);
  return list;
}

}  // namespace detail

}  // namespace serverlink
