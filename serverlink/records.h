/*
 * Defines the records and the base that gives them their text form. A record derives from
 * WireRecord of itself, so the base can cast to the record at compile time and fetch its name, its
 * required count and its field tuple without virtual calls. Position in the tuple is the only
 * thing that identifies a field in the text. Members left out of the tuple are local to this side:
 * neither Encode nor Decode touches them. New records start with placeholder values such as -1 for
 * ids, which the session code tests for before it acts on a record.
 */
#pragma once

#include "foundation/datetime.h"

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>

// The records that messages carry about other agents. Each has a fixed list of
// wire fields; Encode joins them with the separator the caller picks ("$" for a
// record alone in a message, "~" inside a pool), Decode reads them back and
// raises foundation::Error when the text is short or a field does not convert.
// Texts travel through UT_msg_escape, dates in the wire date form.

namespace serverlink {

// Encode and Decode of a record R from its wire fields: R names itself in
// kRecord, gives kRequired (the pieces Decode insists on; the fields after them
// are optional) and the tuple of its fields in wire order through Wire.
template <class R>
class WireRecord {
 public:
  // Writes the whole tuple, optional fields included, even when they are empty. The reader must be
  // given the same separator, because the text does not say which one was used.
  std::string Encode(char separator) const;
  // Too few pieces are detected before anything is stored, so that error leaves the record as it
  // was. A piece that does not convert raises later, when the fields ahead of it already hold
  // their new values.
  void Decode(const std::string& text, char separator);

 protected:
  // What the short-input error quotes.
  std::string ShortInputQuote(const std::string& text) const { return text; }
};

// The outcome of an outgoing call. The session accepts it only when ReqId and the room equal those
// of the call it has in progress, and then takes a JoinResult of 0 as success and other values as
// nobody having accepted.
class TKOVEAgentCallJoin : public WireRecord<TKOVEAgentCallJoin> {
 public:
  std::int32_t GetJoinResult() const { return JoinResult; }
  void SetJoinResult(std::int32_t value) { JoinResult = value; }
  std::int32_t GetReqId() const { return ReqId; }
  void SetReqId(std::int32_t value) { ReqId = value; }
  std::string GetRoom() const { return Conf; }
  void SetRoom(const std::string& value) { Conf = value; }

 private:
  // Lets the base reach the private name, count and Wire below. The short name works because
  // WireRecord<TKOVEAgentCallJoin> is a base class here.
  friend WireRecord;
  static constexpr const char* kRecord = "TKOVEAgentCallJoin";
  static constexpr std::size_t kRequired = 3;
  // Self is deduced as const for Encode and as non-const for Decode, so one field list serves both
  // directions. std::tie keeps references, so the tuple must not outlive the record.
  template <class Self>
  static auto Wire(Self& r) { return std::tie(r.JoinResult, r.ReqId, r.Conf); }

  std::int32_t JoinResult = 0;
  std::int32_t ReqId = -1;
  std::string Conf;
};

// An invitation into a conference. The session rejects one whose From_dbid, ReqId or Len is still
// -1 or whose Room is empty, so the defaults below double as marks for a missing value.
class TKOVEAgentInvite : public WireRecord<TKOVEAgentInvite> {
 public:
  std::int32_t GetFrom_dbid() const { return From_dbid; }
  void SetFrom_dbid(std::int32_t value) { From_dbid = value; }
  std::string GetFrom_name() const { return From_name; }
  void SetFrom_name(const std::string& value) { From_name = value; }
  TDateTime GetTimestamp() const { return timestamp; }
  void SetTimestamp(TDateTime value) { timestamp = value; }
  std::string GetTitle() const { return title; }
  void SetTitle(const std::string& value) { title = value; }
  std::string GetRoom() const { return Room; }
  void SetRoom(const std::string& value) { Room = value; }
  std::int32_t GetLen() const { return Len; }
  void SetLen(std::int32_t value) { Len = value; }
  std::int32_t GetReqId() const { return ReqId; }
  void SetReqId(std::int32_t value) { ReqId = value; }
  std::int32_t GetCallReqId() const { return CallReqId; }
  void SetCallReqId(std::int32_t value) { CallReqId = value; }

 private:
  friend WireRecord;
  static constexpr const char* kRecord = "TKOVEAgentInvite";
  // Equal to the number of fields in Wire, so none is optional. A field appended to Wire without
  // raising this count becomes an optional one, which still lets shorter texts from older senders
  // decode.
  static constexpr std::size_t kRequired = 7;
  template <class Self>
  static auto Wire(Self& r) {
    // This order is the wire format. Moving an entry changes what both sides read, while the order
    // of the member declarations below has no effect on it.
    return std::tie(r.From_dbid, r.From_name, r.timestamp, r.title, r.Room, r.Len, r.ReqId);
  }

  std::int32_t From_dbid = -1;
  std::string From_name;
  // Evaluated for each new record, so an invite that is filled by hand carries its creation time
  // until SetTimestamp or Decode replaces it.
  TDateTime timestamp = Now();
  std::string title;
  std::string Room;
  std::int32_t Len = -1;
  std::int32_t ReqId = -1;
  std::int32_t CallReqId = -1;  // local, never on the wire
};

// A contact with its presence. The last three fields are optional on the way in
// and always written on the way out.
class TKOVEAgentPref : public WireRecord<TKOVEAgentPref> {
 public:
  // Returns an independent copy of every field, local state included, which the caller owns.
  std::unique_ptr<TKOVEAgentPref> Dup() const { return std::make_unique<TKOVEAgentPref>(*this); }

  std::int32_t GetDbId() const { return dbid; }
  void SetDbId(std::int32_t value) { dbid = value; }
  std::string GetUser() const { return user; }
  void SetUser(const std::string& value) { user = value; }
  std::string GetName() const { return name; }
  void SetName(const std::string& value) { name = value; }
  std::string GetSurname() const { return surname; }
  void SetSurname(const std::string& value) { surname = value; }
  std::string GetMail() const { return mail; }
  void SetMail(const std::string& value) { mail = value; }
  std::int32_t GetStatus() const { return status; }
  void SetStatus(std::int32_t value) { status = value; }
  std::string GetSiglaH323() const { return sigla_H323; }
  void SetSiglaH323(const std::string& value) { sigla_H323 = value; }
  // An empty code is the only sign that a contact has no terminal. SplitInviteList asks this
  // before it places a contact with status 0 among the terminals.
  bool HasSiglaH323() const { return !sigla_H323.empty(); }
  std::string GetUserCompany() const { return user_company; }
  void SetUserCompany(const std::string& value) { user_company = value; }
  std::string GetUserComprole() const { return user_comprole; }
  void SetUserComprole(const std::string& value) { user_comprole = value; }

 private:
  friend WireRecord;
  static constexpr const char* kRecord = "TKOVEAgentPref";
  // Six pieces end at status. A seventh fills sigla_H323, an eighth user_company and a ninth
  // user_comprole. Decoding a six-piece text into a record already in use keeps its old values for
  // those three, so decode into a new record when missing must mean empty.
  static constexpr std::size_t kRequired = 6;
  template <class Self>
  static auto Wire(Self& r) {
    return std::tie(r.dbid, r.user, r.name, r.surname, r.mail, r.status, r.sigla_H323,
                    r.user_company, r.user_comprole);
  }

  std::int32_t dbid = -1;
  std::string user;
  std::string name;
  std::string surname;
  std::string mail;
  // For calls, 1 counts as online, while 0 leaves only the terminal or the audio route. A record
  // whose status was never set therefore counts as online.
  std::int32_t status = 1;
  std::string sigla_H323;
  std::string user_company;
  std::string user_comprole;
};

// A presence change; the H.323 code is optional on the way in.
class TKOVEAgentPrefDiff : public WireRecord<TKOVEAgentPrefDiff> {
 public:
  std::unique_ptr<TKOVEAgentPrefDiff> Dup() const {
    return std::make_unique<TKOVEAgentPrefDiff>(*this);
  }

  std::int32_t GetDbId() const { return dbid; }
  void SetDbId(std::int32_t value) { dbid = value; }
  std::int32_t GetStatus() const { return status; }
  void SetStatus(std::int32_t value) { status = value; }
  std::string GetSiglaH323() const { return sigla_H323; }
  void SetSiglaH323(const std::string& value) { sigla_H323 = value; }

 private:
  friend WireRecord;
  static constexpr const char* kRecord = "TKOVEAgentPrefDiff";
  // With "$" as separator, "12$0" gives dbid 12 and status 0 and leaves sigla_H323 alone, while
  // "12" raises an error that ends in "[12]:1". In a new record, a code that was not sent looks
  // the same as one sent empty.
  static constexpr std::size_t kRequired = 2;
  template <class Self>
  static auto Wire(Self& r) { return std::tie(r.dbid, r.status, r.sigla_H323); }

  std::int32_t dbid = -1;
  std::int32_t status = 1;
  std::string sigla_H323;
};

// A chat message. The receiving side accepts a From_dbid of -1 only together with the name
// "Server", and otherwise uses From_dbid to tell contacts from strangers.
class TKOVEAgentMsg : public WireRecord<TKOVEAgentMsg> {
 public:
  std::int32_t GetFrom_dbid() const { return From_dbid; }
  void SetFrom_dbid(std::int32_t value) { From_dbid = value; }
  std::int32_t GetTo_dbid() const { return To_dbid; }
  void SetTo_dbid(std::int32_t value) { To_dbid = value; }
  std::string GetFrom_name() const { return From_name; }
  void SetFrom_name(const std::string& value) { From_name = value; }
  TDateTime GetTimestamp() const { return Timestamp; }
  void SetTimestamp(TDateTime value) { Timestamp = value; }
  std::string GetFrom_mail() const { return From_mail; }
  void SetFrom_mail(const std::string& value) { From_mail = value; }
  std::string GetMsg() const { return Msg; }
  void SetMsg(const std::string& value) { Msg = value; }

 private:
  friend WireRecord;
  static constexpr const char* kRecord = "TKOVEAgentMsg";
  // The ShortInputQuote below hides the one in the base without being virtual, because Decode
  // calls it through the record's own type. Five pieces decoded into a new record therefore give
  // an error that ends in "[]:5".
  static constexpr std::size_t kRequired = 6;
  // Its short-input error has always quoted the record's own text.
  std::string ShortInputQuote(const std::string&) const { return Msg; }
  template <class Self>
  static auto Wire(Self& r) {
    return std::tie(r.From_dbid, r.To_dbid, r.From_name, r.Timestamp, r.From_mail, r.Msg);
  }

  std::int32_t From_dbid = -1;
  std::int32_t To_dbid = -1;
  std::string From_name;
  TDateTime Timestamp = Now();
  std::string From_mail;
  std::string Msg;
};

// The six wire fields that a lost call and a conference open for a late join
// share: who called, which conference, and its time in 10-second ticks.
class CallerConference {
 public:
  std::int32_t GetDbidCalling() const { return dbidcalling; }
  void SetDbidCalling(std::int32_t value) { dbidcalling = value; }
  std::string GetNameCalling() const { return namecalling; }
  void SetNameCalling(const std::string& value) { namecalling = value; }
  std::string GetNameConf() const { return nameconf; }
  void SetNameConf(const std::string& value) { nameconf = value; }
  std::string GetTitleConf() const { return titleconf; }
  void SetTitleConf(const std::string& value) { titleconf = value; }
  std::int32_t GetEndTimeConf() const { return endtimeconf; }
  void SetEndTimeConf(std::int32_t value) { endtimeconf = value; }
  std::int32_t GetElapsedTimeConf() const { return elapsedtimeconf; }
  void SetElapsedTimeConf(std::int32_t value) { elapsedtimeconf = value; }

 protected:
  // Protected, so that each derived record inherits the count and the field list while its
  // WireRecord base reaches them through the friend declaration there.
  static constexpr std::size_t kRequired = 6;
  // Self is the derived record here, yet the private fields stay reachable because Wire is a
  // member of the class that declares them.
  template <class Self>
  static auto Wire(Self& r) {
    return std::tie(r.dbidcalling, r.namecalling, r.nameconf, r.titleconf, r.endtimeconf,
                    r.elapsedtimeconf);
  }

 private:
  std::int32_t dbidcalling = -1;
  std::string namecalling;
  std::string nameconf;
  std::string titleconf;
  std::int32_t endtimeconf = 0;
  std::int32_t elapsedtimeconf = 0;
};

// Adds nothing but its name to the shared fields. The separate type gives it its own Encode and
// Decode and its own name in their errors.
class TKOVEAgentBackDoorConf : public CallerConference,
                               public WireRecord<TKOVEAgentBackDoorConf> {
 private:
  friend WireRecord;
  static constexpr const char* kRecord = "TKOVEAgentBackDoorConf";
};

// A lost call with the session's own bookkeeping, which never travels.
class TKOVEAgentCallLost : public CallerConference, public WireRecord<TKOVEAgentCallLost> {
 public:
  // There is no setter for this time: it is taken when the record is created, and Decode leaves it
  // alone, unlike the end and elapsed times that arrive with the text.
  TDateTime GetStartTimeConf() const { return starttimeconf; }
  void SetSubstConf(bool value) { substconf = value; }
  bool GetSubstConf() const { return substconf; }
  void SetEndConf(bool value) { endconf = value; }
  bool GetEndConf() const { return endconf; }
  void SetMyConf(bool value) { myconf = value; }
  bool GetMyConf() const { return myconf; }
  void SetBackDoor(bool value) { backdoor = value; }
  bool GetBackDoor() const { return backdoor; }
  // Returns to the initial value of -1, so a record whose row was reset looks like one that never
  // had a row.
  void ResetRowInList() { rowinlist = -1; }
  void SetRowInList(std::int32_t value) { rowinlist = value; }
  std::int32_t GetRowInList() const { return rowinlist; }

  // These four read the same flags as the getters above and keep no state of their own. Note the
  // pairing of names: IsDeprecated reports substconf, and IsPersonal reports myconf.
  bool IsEnded() const { return endconf; }
  bool IsDeprecated() const { return substconf; }
  bool IsPersonal() const { return myconf; }
  bool IsBackDoor() const { return backdoor; }

 private:
  friend WireRecord;
  static constexpr const char* kRecord = "TKOVEAgentCallLost";

  TDateTime starttimeconf = Now();
  bool substconf = false;
  bool endconf = false;
  bool myconf = false;
  bool backdoor = false;
  std::int32_t rowinlist = -1;
};

// An invitation to become a contact. Its five fields are all required and all travel, so Decode
// replaces the whole record, including the creation time that timestamp starts with.
class TKOVEAgentInvNewContact : public WireRecord<TKOVEAgentInvNewContact> {
 public:
  std::unique_ptr<TKOVEAgentInvNewContact> Dup() const {
    return std::make_unique<TKOVEAgentInvNewContact>(*this);
  }

  std::int32_t GetDbIdInv() const { return dbidinv; }
  void SetDbIdInv(std::int32_t value) { dbidinv = value; }
  std::string GetNameInv() const { return nameinv; }
  void SetNameInv(const std::string& value) { nameinv = value; }
  std::string GetMsgInv() const { return msginv; }
  void SetMsgInv(const std::string& value) { msginv = value; }
  TDateTime GetTimeStamp() const { return timestamp; }
  void SetTimeStamp(TDateTime value) { timestamp = value; }
  std::int32_t GetStatusReq() const { return statusreq; }
  void SetStatusReq(std::int32_t value) { statusreq = value; }

 private:
  friend WireRecord;
  static constexpr const char* kRecord = "TKOVEAgentInvNewContact";
  static constexpr std::size_t kRequired = 5;
  template <class Self>
  static auto Wire(Self& r) {
    return std::tie(r.dbidinv, r.nameinv, r.msginv, r.timestamp, r.statusreq);
  }

  std::int32_t dbidinv = -1;
  std::string nameinv;
  std::string msginv;
  TDateTime timestamp = Now();
  std::int32_t statusreq = 0;
};

}  // namespace serverlink
