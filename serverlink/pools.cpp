/*
 * Implements the pools' text coding, searches and removals. Most methods find a record or its
 * position first and act on it under the same hold of the pool's lock; this works because the lock
 * is re-entrant and the helpers take it again. A failed search travels on as null or -1, which At
 * and RemoveAt accept and answer with nothing done.
 */
#include "serverlink/pools.h"

#include <algorithm>

#include "foundation/utility.h"

namespace serverlink {

namespace detail {

template <class R>
void CodedPool<R>::Decode(const std::string& text, char itemSeparator, char fieldSeparator) {
  std::lock_guard lock(this->_cs);
  StringList items;
  UT_Split(text, itemSeparator, items, true);
  for (const auto& item : items) {
    // Owned locally until it is appended, so a record whose Decode raises is freed and never
    // enters the pool.
    auto record = std::make_unique<R>();
    record->Decode(item, fieldSeparator);
    Append(std::move(record));
  }
}

template <class R>
std::string CodedPool<R>::Encode(char itemSeparator, char fieldSeparator) const {
  std::lock_guard lock(this->_cs);
  std::string text;
  for (const auto& record : this->_records) {
    // Comparing addresses spots the first record, so separators stand only between records: three
    // give a$b$c, and an empty pool gives an empty string.
    if (&record != &this->_records.front()) text += itemSeparator;
    text += record->Encode(fieldSeparator);
  }
  return text;
}

// The template bodies live in this source file, so each record type used in a CodedPool needs its
// line here or the program does not link.
template class CodedPool<TKOVEAgentPrefDiff>;
template class CodedPool<TKOVEAgentPref>;
template class CodedPool<TKOVEAgentMsg>;
template class CodedPool<TKOVEAgentInvNewContact>;

}  // namespace detail

// One hold of the lock across finding and removing, so that no other removal
// can shift the position in between.
void TKOVEAgentPrefPool::Remove(const TKOVEAgentPref* record) {
  std::lock_guard lock(_cs);
  RemoveAt(IndexOf(record));
}

int TKOVEAgentPrefPool::GetKOVEAgentPrefOrdIdByDbId(std::int32_t dbid) const {
  if (dbid < 0) return -1;
  std::lock_guard lock(_cs);
  // _indexedAt starts at the largest 64-bit value and _changes at 0, so the first lookup builds
  // the index. Later ones reuse it until a record is added or removed.
  if (_indexedAt != _changes) {
    // Ids with positions, sorted: 8 bytes a contact where a hash table's
    // node takes 32. Sorted by id, then position, each id's first record
    // comes first.
    _byDbId.clear();
    _byDbId.reserve(_records.size());
    for (std::size_t i = 0; i < _records.size(); ++i)
      _byDbId.emplace_back(_records[i]->GetDbId(), static_cast<std::int32_t>(i));
    std::sort(_byDbId.begin(), _byDbId.end());
    // Ids 7, 3, 7 sort to (3,1), (7,0), (7,2); dropping repeats leaves (3,1), (7,0), so a search
    // for 7 gives position 0.
    _byDbId.erase(std::unique(_byDbId.begin(), _byDbId.end(),
                              [](const auto& a, const auto& b) { return a.first == b.first; }),
                  _byDbId.end());
    _indexedAt = _changes;
  }
  const auto found = std::lower_bound(_byDbId.begin(), _byDbId.end(), dbid,
                                      [](const auto& entry, std::int32_t id) { return entry.first < id; });
  return found != _byDbId.end() && found->first == dbid ? found->second : -1;
}

TKOVEAgentPref* TKOVEAgentPrefPool::GetKOVEAgentPrefByDbId(std::int32_t dbid) const {
  std::lock_guard lock(_cs);
  // The outer lock keeps the position valid until At has read it.
  return At(GetKOVEAgentPrefOrdIdByDbId(dbid));
}

std::int32_t TKOVEAgentPrefPool::GetKOVEAgentPrefStatusByDbId(std::int32_t dbid) const {
  std::lock_guard lock(_cs);
  const TKOVEAgentPref* pref = GetKOVEAgentPrefByDbId(dbid);
  // A result of 0 does not tell a missing contact from one whose status is 0.
  return pref ? pref->GetStatus() : 0;
}

std::string TKOVEAgentPrefPool::GetKOVEAgentPrefSiglaH323ByDbId(std::int32_t dbid) const {
  std::lock_guard lock(_cs);
  const TKOVEAgentPref* pref = GetKOVEAgentPrefByDbId(dbid);
  return pref ? pref->GetSiglaH323() : std::string();
}

std::unique_ptr<TKOVEAgentPrefPool> TKOVEAgentPrefPool::Dup() const {
  std::lock_guard lock(_cs);
  auto copy = std::make_unique<TKOVEAgentPrefPool>();
  for (const auto& pref : _records) copy->Append(pref->Dup());
  return copy;
}

int TKOVEAgentCallLostPool::Remove(const TKOVEAgentCallLost* record) {
  std::lock_guard lock(_cs);
  const int index = IndexOf(record);
  // With index -1 this removes nothing, and the -1 is returned as it is.
  RemoveAt(index);
  return index;
}

int TKOVEAgentCallLostPool::RemoveByOrdId(int index) {
  return RemoveAt(index) ? index : -1;
}

TKOVEAgentCallLost* TKOVEAgentCallLostPool::GetKOVEAgentCallLostByDbIdAndSubst(
    std::int32_t dbid, bool replaced) const {
  if (dbid < 0) return nullptr;
  return First([&](const TKOVEAgentCallLost& call) {
    return call.GetDbidCalling() == dbid && call.GetSubstConf() == replaced;
  });
}

void TKOVEAgentCallLostPool::SetKOVEAgentCallLostSubstByDbId(std::int32_t dbid) {
  std::lock_guard lock(_cs);
  // Each call marks one entry, so a caller with two open entries needs two calls.
  if (TKOVEAgentCallLost* call = GetKOVEAgentCallLostByDbIdAndSubst(dbid, false))
    call->SetSubstConf(true);
}

std::unique_ptr<TKOVEAgentCallLostPool> TKOVEAgentCallLostPool::View(
    const std::function<bool(const TKOVEAgentCallLost&)>& keep) const {
  std::lock_guard lock(_cs);
  auto view = std::make_unique<TKOVEAgentCallLostPool>();
  for (const auto& call : _records)
    if (keep(*call)) view->Add(Entry(call.get(), detail::EntryRelease{false}));
  return view;
}

TKOVEAgentInvNewContact* TKOVEAgentInvNewContactPool::Find(std::int32_t dbid) const {
  if (dbid == -1) return nullptr;
  return First([dbid](const TKOVEAgentInvNewContact& request) {
    return request.GetDbIdInv() == dbid;
  });
}

bool TKOVEAgentInvNewContactPool::AppendWithoutDup(
    std::unique_ptr<TKOVEAgentInvNewContact>& record) {
  std::lock_guard lock(_cs);
  // Find answers null for -1, so requests with that id are not treated as duplicates.
  if (!record || Find(record->GetDbIdInv())) return false;
  Append(std::move(record));
  return true;
}

bool TKOVEAgentInvNewContactPool::DeleteByDbIdInv(std::int32_t dbid) {
  std::lock_guard lock(_cs);
  // An unknown id gives null, then -1, then false.
  return RemoveAt(IndexOf(Find(dbid)));
}

bool TKOVEAgentInvNewContactPool::ChangeStatusMsg(std::int32_t dbid, std::int32_t status,
                                                  const std::string& message) {
  std::lock_guard lock(_cs);
  TKOVEAgentInvNewContact* request = Find(dbid);
  if (!request) return false;
  request->SetStatusReq(status);
  request->SetMsgInv(message);
  return true;
}

bool TKOVEAgentInvNewContactPool::DbIdIsPresent(std::int32_t dbid) const {
  return Find(dbid) != nullptr;
}

}  // namespace serverlink
