#pragma once

#include "serverlink/records.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Ordered lists of records, each with its own re-entrant lock taken by every
// operation. A pool owns its records: removing or clearing frees them. Records
// that lookups return stay the pool's own and live until the pool drops them.

namespace serverlink {

namespace detail {

// Frees a record only when the entry owns it; lost-call views hold entries that
// belong to another pool.
struct EntryRelease {
  bool owns = true;
  template <class R>
  void operator()(R* record) const {
    if (owns) delete record;
  }
};

template <class R>
class RecordList {
 public:
  RecordList() = default;
  RecordList(const RecordList&) = delete;
  RecordList& operator=(const RecordList&) = delete;

  void Clear() {
    std::lock_guard lock(_cs);
    _records.clear();
    ++_changes;
  }
  int GetCount() const {
    std::lock_guard lock(_cs);
    return static_cast<int>(_records.size());
  }

 protected:
  using Entry = std::unique_ptr<R, EntryRelease>;

  void Add(Entry entry) {
    std::lock_guard lock(_cs);
    _records.push_back(std::move(entry));
    ++_changes;
  }
  static Entry Owned(std::unique_ptr<R> record) {
    return Entry(record.release(), EntryRelease{true});
  }
  // None for a position outside the list.
  R* At(int index) const {
    std::lock_guard lock(_cs);
    if (index < 0 || index >= static_cast<int>(_records.size())) return nullptr;
    return _records[index].get();
  }
  template <class Match>
  R* First(Match match) const {
    std::lock_guard lock(_cs);
    for (const auto& record : _records)
      if (match(*record)) return record.get();
    return nullptr;
  }
  // Removes the record at the position; false outside the list.
  bool RemoveAt(int index) {
    std::lock_guard lock(_cs);
    if (index < 0 || index >= static_cast<int>(_records.size())) return false;
    _records.erase(_records.begin() + index);
    ++_changes;
    return true;
  }
  int IndexOf(const R* record) const {
    std::lock_guard lock(_cs);
    for (std::size_t i = 0; i < _records.size(); ++i)
      if (_records[i].get() == record) return static_cast<int>(i);
    return -1;
  }

  mutable std::recursive_mutex _cs;
  std::vector<Entry> _records;
  std::uint64_t _changes = 0;  // counts additions and removals, for indexes over the list
};

// A pool that travels inside messages: records joined by the item separator,
// fields by the field separator ("$" and "~" everywhere in the system).
template <class R>
class CodedPool : public RecordList<R> {
 public:
  void Append(std::unique_ptr<R> record) {
    if (record) this->Add(this->Owned(std::move(record)));
  }

  // Appends after the records already there. A record that does not decode
  // raises its error; the records before it stay, the rest are not read.
  void Decode(const std::string& text, char itemSeparator, char fieldSeparator);
  std::string Encode(char itemSeparator, char fieldSeparator) const;
};

}  // namespace detail

class TKOVEAgentPrefDiffPool : public detail::CodedPool<TKOVEAgentPrefDiff> {
 public:
  TKOVEAgentPrefDiff* GetKOVEAgentPrefDiffByOrdId(int index) const { return At(index); }
};

class TKOVEAgentPrefPool : public detail::CodedPool<TKOVEAgentPref> {
 public:
  void Remove(const TKOVEAgentPref* record);
  TKOVEAgentPref* GetKOVEAgentPrefByOrdId(int index) const { return At(index); }
  // The first contact with that id; none for a negative id. An index,
  // rebuilt after the list changed, maps each id to its first record's
  // position (a record keeps its id while it is in the pool).
  TKOVEAgentPref* GetKOVEAgentPrefByDbId(std::int32_t dbid) const;
  // The position of that record, -1 when there is none.
  int GetKOVEAgentPrefOrdIdByDbId(std::int32_t dbid) const;
  // 0 when there is no such contact.
  std::int32_t GetKOVEAgentPrefStatusByDbId(std::int32_t dbid) const;
  std::string GetKOVEAgentPrefSiglaH323ByDbId(std::int32_t dbid) const;
  // A new owning pool of copies, in order.
  std::unique_ptr<TKOVEAgentPrefPool> Dup() const;

 private:
  mutable std::vector<std::pair<std::int32_t, std::int32_t>> _byDbId;  // id and position, by id
  mutable std::uint64_t _indexedAt = ~std::uint64_t{0};
};

class TKOVEAgentMsgPool : public detail::CodedPool<TKOVEAgentMsg> {};

class TKOVEAgentCallLostPool : public detail::RecordList<TKOVEAgentCallLost> {
 public:
  void Append(std::unique_ptr<TKOVEAgentCallLost> record) {
    if (record) Add(Owned(std::move(record)));
  }
  // The position the record had, or -1; the record is freed when owned.
  int Remove(const TKOVEAgentCallLost* record);
  // As Remove for the record at that position; -1 outside the list.
  int RemoveByOrdId(int index);
  TKOVEAgentCallLost* GetKOVEAgentCallLostByOrdId(int index) const { return At(index); }
  TKOVEAgentCallLost* GetKOVEAgentCallLostByDbIdAndSubst(std::int32_t dbid, bool replaced) const;
  // Marks the caller's first entry that is not yet replaced as replaced.
  void SetKOVEAgentCallLostSubstByDbId(std::int32_t dbid);

  // A pool that lists, in order, the entries that `keep` accepts without owning
  // them: freeing or clearing it leaves them here.
  std::unique_ptr<TKOVEAgentCallLostPool> View(
      const std::function<bool(const TKOVEAgentCallLost&)>& keep) const;
};

// Contact requests, one per other agent. The id -1 stands for no agent.
class TKOVEAgentInvNewContactPool : public detail::CodedPool<TKOVEAgentInvNewContact> {
 public:
  // Takes the record over only when it answers true; otherwise it stays with the
  // caller (a request of that agent is already here, or there is no record).
  bool AppendWithoutDup(std::unique_ptr<TKOVEAgentInvNewContact>& record);
  bool DeleteByDbIdInv(std::int32_t dbid);
  bool ChangeStatusMsg(std::int32_t dbid, std::int32_t status, const std::string& message);
  bool DbIdIsPresent(std::int32_t dbid) const;
  TKOVEAgentInvNewContact* GetKOVEAgentInvNewContactByOrdId(int index) const { return At(index); }

 private:
  TKOVEAgentInvNewContact* Find(std::int32_t dbid) const;
};

}  // namespace serverlink
