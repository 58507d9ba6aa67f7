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
  UT_Split(body, '$', fields, true);
  FAux = fields.front();
  DecodeAux();
}

void TKOVEMessageSpecialized::DecodeAux() {
  // Always from Aux alone: an empty first piece must not let the pieces after
  // the first "$" be read as items.
  UT_Split(FAux, '?', fields, true);
}

std::string TKOVEMessageSpecialized::GetExtVar(const std::string& name) const {
  std::string value;
  for (const auto& item : fields)
    if (UT_ExtractVar(item, name, value)) return UT_var_unescape(value);
  return {};
}

std::string TKOVEMessageSpecialized::GetExtStrVar(const std::string& name,
                                                  const std::string& fallback) const {
  std::string value = GetExtVar(name);
  return value.empty() ? fallback : value;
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

std::string MaskSecrets(const std::string& aux) {
  StringList items;
  UT_Split(aux, '?', items, true);
  std::string masked;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) masked += '?';
    const std::string& item = items[i];
    const std::size_t equals = item.find('=');
    if (equals != std::string::npos && IsSecretKey(std::string_view(item).substr(0, equals)))
      masked += item.substr(0, equals) + "=xxx";
    else
      masked += item;
  }
  return masked;
}

}  // namespace

std::string AuxDump(std::string_view logName, const std::string& aux, LogForm form) {
  const std::string masked = MaskSecrets(aux);
  const std::string name(logName);
  switch (form) {
    case LogForm::AuxUnquoted:
      return name + "(" + masked + ")";
    case LogForm::AuxCut:
      return name + "(\"" + UT_dump2(masked, 70) + "\")";
    default:
      return name + "(\"" + masked + "\")";
  }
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
