/*
 * Declares the contact and presence messages as small value holders whose encoding and logging are
 * driven by static tables. Each class names itself as the template argument of its base, publishes
 * its identity in kInfo and hands the base a private Keys() table through a friend declaration;
 * those with LogForm::Fields also supply LogFields(). Construction ends with SetNewValues(), after
 * which callers fill fields through the setters or read them through the getters. Object pools are
 * owned by the message and lent out as raw pointers. The profile and group requests add no fields
 * of their own, so they are aliases of SignedOnlyMessage.
 */
#pragma once

#include "serverlink/messages/body.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// Presence, the contact list, search, profiles, the server's groups, the user's
// contact groups and contact requests. Lists are values the message holds:
// present (possibly empty) or missing.

namespace serverlink {

// Presence changes of contacts; owns Pref_diff.
class TMessageKOVE_PREF_REFRESH final : public KeyedMessage<TMessageKOVE_PREF_REFRESH> {
 public:
  // Holds the message's code, its name as text and the log form. The form must match the class:
  // LogForm::Fields goes with a LogFields() table, and the classes here with another form declare
  // none.
  static constexpr MessageInfo kInfo{KOVE_PREF_REFRESH, "KOVE_PREF_REFRESH", LogForm::Aux};
  // The call has to stand in this constructor and not in the base's: the base is built first, and
  // the FComplete{} initializer would then reset to 0 whatever the base had stored, such as the
  // default 1 from Keys(). The same holds for the other messages.
  TMessageKOVE_PREF_REFRESH() { SetNewValues(); }

  // Lends the pool without giving up ownership. The pointer can be null, and it dangles once
  // SetPref_diff replaces the pool or the message is destroyed, so callers must neither delete nor
  // keep it.
  TKOVEAgentPrefDiffPool* Pref_diff() const { return FPref_diff.get(); }
  // Takes ownership and destroys the pool held before; passing null leaves the message without
  // one.
  void SetPref_diff(std::unique_ptr<TKOVEAgentPrefDiffPool> value) { FPref_diff = std::move(value); }
  std::int32_t Complete() const { return FComplete; }
  void SetComplete(std::int32_t value) { FComplete = value; }

 private:
  // KeyedMessage is the name inherited from the base and stands for its instance for this very
  // class, so that instance alone gains access to the private table.
  friend KeyedMessage;
  static const KeyTable<TMessageKOVE_PREF_REFRESH>& Keys();

  // A unique_ptr member also rules out copying the message, so it has to be handed on by
  // reference, pointer or move.
  std::unique_ptr<TKOVEAgentPrefDiffPool> FPref_diff;
  std::int32_t FComplete{};
};

// Asks for a new status of the user. Deriving from SignedRequest goes together with SignedKeys in
// Keys(); changing one without the other would leave base and table out of step.
class TMessageKOVE_CHANGE_ST_REQ final : public SignedRequest<TMessageKOVE_CHANGE_ST_REQ> {
 public:
  static constexpr MessageInfo kInfo{KOVE_CHANGE_ST_REQ, "KOVE_CHANGE_ST_REQ", LogForm::Aux};
  TMessageKOVE_CHANGE_ST_REQ() { SetNewValues(); }

  std::int32_t Status() const { return FStatus; }
  void SetStatus(std::int32_t value) { FStatus = value; }

 private:
  // The name is found through SignedRequest, which itself derives from KeyedMessage, so the same
  // friend line works for signed and unsigned messages.
  friend KeyedMessage;
  static const KeyTable<TMessageKOVE_CHANGE_ST_REQ>& Keys();

  std::int32_t FStatus{};
};

// The server sets the user's status.
class TMessageKOVE_FORCE_STATUS final : public KeyedMessage<TMessageKOVE_FORCE_STATUS> {
 public:
  // The one message here logged with AuxUnquoted.
  static constexpr MessageInfo kInfo{KOVE_FORCE_STATUS, "KOVE_FORCE_STATUS", LogForm::AuxUnquoted};
  TMessageKOVE_FORCE_STATUS() { SetNewValues(); }

  std::int32_t Ext_Status() const { return FExt_Status; }
  // The setter carries the field's F prefix while the getter Ext_Status() does not; both work on
  // FExt_Status.
  void SetFExt_Status(std::int32_t value) { FExt_Status = value; }

 private:
  friend KeyedMessage;
  static const KeyTable<TMessageKOVE_FORCE_STATUS>& Keys();

  std::int32_t FExt_Status{};
};

// The server replaces the contact list, possibly over several messages; owns
// PrefList.
class TMessageKOVE_FORCE_PREF final : public KeyedMessage<TMessageKOVE_FORCE_PREF> {
 public:
  static constexpr MessageInfo kInfo{KOVE_FORCE_PREF, "KOVE_FORCE_PREF", LogForm::Fields};
  TMessageKOVE_FORCE_PREF() { SetNewValues(); }

  // Borrowed pointer under the same rules as Pref_diff() above: possibly null, and valid until the
  // pool is replaced or the message goes away.
  TKOVEAgentPrefPool* PrefList() const { return FPrefList.get(); }
  void SetPrefList(std::unique_ptr<TKOVEAgentPrefPool> value) { FPrefList = std::move(value); }
  std::int32_t Final() const { return FFinal; }
  // Final starts at 0 from the table, so a sender has to set any other value itself on the message
  // concerned.
  void SetFinal(std::int32_t value) { FFinal = value; }

 private:
  friend KeyedMessage;
  static const KeyTable<TMessageKOVE_FORCE_PREF>& Keys();
  // Needed because kInfo selects LogForm::Fields; it is private like Keys() and is reached through
  // the same friend declaration.
  static const FieldForm<TMessageKOVE_FORCE_PREF>& LogFields();

  std::unique_ptr<TKOVEAgentPrefPool> FPrefList;
  std::int32_t FFinal{};
};

// One chunk of the user's changed contact list.
class TMessageKOVE_SAVE_PREF_REQ final : public SignedRequest<TMessageKOVE_SAVE_PREF_REQ> {
 public:
  static constexpr MessageInfo kInfo{KOVE_SAVE_PREF_REQ, "KOVE_SAVE_PREF_REQ", LogForm::Fields};
  TMessageKOVE_SAVE_PREF_REQ() { SetNewValues(); }

  // Reads the field that SetFinal writes, though the getter is spelled Finale here and Final in
  // the other messages.
  std::int32_t Finale() const { return FFinal; }
  void SetFinal(std::int32_t value) { FFinal = value; }
  std::int32_t Contact_mode() const { return FContact_mode; }
  void SetContact_mode(std::int32_t value) { FContact_mode = value; }
  const std::string& Contact_msg() const { return FContact_msg; }
  void SetContact_msg(const std::string& value) { FContact_msg = value; }
  // Test the optional before using the list: a missing list and an empty one are different states,
  // and dereferencing a missing one is undefined behaviour.
  const std::optional<StringList>& User_list() const { return FUser_list; }
  // Taking the value by copy and moving it on lets a caller give up its own list with std::move
  // and avoid a copy. Passing std::nullopt makes the list missing, while an empty StringList keeps
  // it present.
  void SetUser_list(std::optional<StringList> value) { FUser_list = std::move(value); }

 private:
  friend KeyedMessage;
  static const KeyTable<TMessageKOVE_SAVE_PREF_REQ>& Keys();
  static const FieldForm<TMessageKOVE_SAVE_PREF_REQ>& LogFields();

  std::int32_t FFinal{};
  std::int32_t FContact_mode{};
  std::string FContact_msg;
  std::optional<StringList> FUser_list;
};

// The answer to a stored chunk; owns Pref_diff.
class TMessageKOVE_SAVE_PREF_REPLY final : public KeyedMessage<TMessageKOVE_SAVE_PREF_REPLY> {
 public:
  static constexpr MessageInfo kInfo{KOVE_SAVE_PREF_REPLY, "KOVE_SAVE_PREF_REPLY", LogForm::Aux};
  TMessageKOVE_SAVE_PREF_REPLY() { SetNewValues(); }

  std::int32_t Final() const { return FFinal; }
  void SetFinal(std::int32_t value) { FFinal = value; }
  TKOVEAgentPrefDiffPool* Pref_diff() const { return FPref_diff.get(); }
  // Takes over the pool and frees the previous one, so pointers obtained earlier from Pref_diff()
  // become invalid.
  void SetPref_diff(std::unique_ptr<TKOVEAgentPrefDiffPool> value) { FPref_diff = std::move(value); }

 private:
  friend KeyedMessage;
  static const KeyTable<TMessageKOVE_SAVE_PREF_REPLY>& Keys();

  std::int32_t FFinal{};
  std::unique_ptr<TKOVEAgentPrefDiffPool> FPref_diff;
};

// Carries the search criteria and a cap on the results. The cap is two independent fields, a
// switch and a number, so setting SearchLimit alone does not touch UseSearchLimit.
class TMessageKOVE_SEARCH_REQ final : public SignedRequest<TMessageKOVE_SEARCH_REQ> {
 public:
  static constexpr MessageInfo kInfo{KOVE_SEARCH_REQ, "KOVE_SEARCH_REQ", LogForm::Aux};
  TMessageKOVE_SEARCH_REQ() { SetNewValues(); }

  std::int32_t Mode() const { return FMode; }
  void SetMode(std::int32_t value) { FMode = value; }
  const std::string& Name() const { return FName; }
  void SetName(const std::string& value) { FName = value; }
  const std::string& Group() const { return FGroup; }
  void SetGroup(const std::string& value) { FGroup = value; }
  const std::string& Surname() const { return FSurname; }
  void SetSurname(const std::string& value) { FSurname = value; }
  std::int32_t UseSearchLimit() const { return FUseSearchLimit; }
  void SetUseSearchLimit(std::int32_t value) { FUseSearchLimit = value; }
  std::int32_t SearchLimit() const { return FSearchLimit; }
  void SetSearchLimit(std::int32_t value) { FSearchLimit = value; }

 private:
  friend KeyedMessage;
  static const KeyTable<TMessageKOVE_SEARCH_REQ>& Keys();

  // These initializers give 0 and empty text just until the constructor body runs; the lasting
  // defaults, such as 1 and 100 for the two limit fields, stand in Keys().
  std::int32_t FMode{};
  std::string FName;
  std::string FGroup;
  std::string FSurname;
  std::int32_t FUseSearchLimit{};
  std::int32_t FSearchLimit{};
};

// The users found; owns PrefList.
class TMessageKOVE_SEARCH_REPLY final : public KeyedMessage<TMessageKOVE_SEARCH_REPLY> {
 public:
  static constexpr MessageInfo kInfo{KOVE_SEARCH_REPLY, "KOVE_SEARCH_REPLY", LogForm::Fields};
  TMessageKOVE_SEARCH_REPLY() { SetNewValues(); }

  TKOVEAgentPrefPool* PrefList() const { return FPrefList.get(); }
  void SetPrefList(std::unique_ptr<TKOVEAgentPrefPool> value) { FPrefList = std::move(value); }
  // A number carried beside the list and not computed from PrefList, so nothing here keeps the two
  // in agreement.
  std::int32_t SearchTotCount() const { return FSearchTotCount; }
  void SetSearchTotCount(std::int32_t value) { FSearchTotCount = value; }

 private:
  friend KeyedMessage;
  static const KeyTable<TMessageKOVE_SEARCH_REPLY>& Keys();
  static const FieldForm<TMessageKOVE_SEARCH_REPLY>& LogFields();

  std::unique_ptr<TKOVEAgentPrefPool> FPrefList;
  std::int32_t FSearchTotCount{};
};

using TMessageKOVE_PROFILE_REQ = SignedOnlyMessage<KOVE_PROFILE_REQ, "KOVE_PROFILE_REQ">;
using TMessageKOVE_GROUP_REQ = SignedOnlyMessage<KOVE_GROUP_REQ, "KOVE_GROUP_REQ">;

// The conference profiles; each name travels in hexadecimal form.
class TMessageKOVE_PROFILE_REPLY final : public KeyedMessage<TMessageKOVE_PROFILE_REPLY> {
 public:
  static constexpr MessageInfo kInfo{KOVE_PROFILE_REPLY, "KOVE_PROFILE_REPLY", LogForm::Fields};
  TMessageKOVE_PROFILE_REPLY() { SetNewValues(); }

  const std::optional<StringList>& Profile_list() const { return FProfile_list; }
  void SetProfile_list(std::optional<StringList> value) { FProfile_list = std::move(value); }
  // Makes the list missing, not empty, and ends the life of its strings; references obtained from
  // Profile_list() must not be used for the old contents afterwards.
  void FreeProfileList() { FProfile_list.reset(); }
  const std::string& Default_prof() const { return FDefault_prof; }
  void SetDefault_prof(const std::string& value) { FDefault_prof = value; }

 private:
  friend KeyedMessage;
  static const KeyTable<TMessageKOVE_PROFILE_REPLY>& Keys();
  static const FieldForm<TMessageKOVE_PROFILE_REPLY>& LogFields();

  // Holds an ordinary string list; the hexadecimal form comes from the HexList row in Keys(), not
  // from the type of this field.
  std::optional<StringList> FProfile_list;
  std::string FDefault_prof;
};

// The server's groups; each name travels in hexadecimal form.
class TMessageKOVE_GROUP_REPLY final : public KeyedMessage<TMessageKOVE_GROUP_REPLY> {
 public:
  static constexpr MessageInfo kInfo{KOVE_GROUP_REPLY, "KOVE_GROUP_REPLY", LogForm::Fields};
  TMessageKOVE_GROUP_REPLY() { SetNewValues(); }

  const std::optional<StringList>& Group_list() const { return FGroup_list; }
  // Stores the names as given, with no conversion to hexadecimal; encoding them here as well would
  // apply it twice.
  void SetGroup_list(std::optional<StringList> value) { FGroup_list = std::move(value); }

 private:
  friend KeyedMessage;
  static const KeyTable<TMessageKOVE_GROUP_REPLY>& Keys();
  static const FieldForm<TMessageKOVE_GROUP_REPLY>& LogFields();

  std::optional<StringList> FGroup_list;
};

// An order on the user's contact groups, and the server's confirmation of it.
class TMessageKOVE_MNG_GROUP final : public SignedRequest<TMessageKOVE_MNG_GROUP> {
 public:
  // The one message here logged with AuxCut.
  static constexpr MessageInfo kInfo{KOVE_MNG_GROUP, "KOVE_MNG_GROUP", LogForm::AuxCut};
  TMessageKOVE_MNG_GROUP() { SetNewValues(); }

  std::int32_t Op() const { return FOp; }
  void SetOp(std::int32_t value) { FOp = value; }
  const std::string& GroupName() const { return FGroupName; }
  void SetGroupName(const std::string& value) { FGroupName = value; }
  const std::string& NewGroupName() const { return FNewGroupName; }
  void SetNewGroupName(const std::string& value) { FNewGroupName = value; }
  std::int32_t GroupOpenClosed() const { return FGroupOpenClosed; }
  void SetGroupOpenClosed(std::int32_t value) { FGroupOpenClosed = value; }
  std::int32_t GroupType() const { return FGroupType; }
  void SetGroupType(std::int32_t value) { FGroupType = value; }
  // Ids are held as strings in a StringList, unlike the 32-bit integers used for ids elsewhere, so
  // they need converting before they are compared with a DbId.
  const std::optional<StringList>& ContactsDbId() const { return FContactsDbId; }
  void SetContactsDbId(std::optional<StringList> value) { FContactsDbId = std::move(value); }
  // Drops the ids and leaves the list missing, while the other fields of the order stay as they
  // are.
  void FreeContactsDbId() { FContactsDbId.reset(); }
  std::int32_t Sequence() const { return FSequence; }
  void SetSequence(std::int32_t value) { FSequence = value; }
  std::int32_t TotalDiff() const { return FTotalDiff; }
  void SetTotalDiff(std::int32_t value) { FTotalDiff = value; }

 private:
  friend KeyedMessage;
  static const KeyTable<TMessageKOVE_MNG_GROUP>& Keys();

  std::int32_t FOp{};
  std::string FGroupName;
  std::string FNewGroupName;
  std::int32_t FGroupOpenClosed{};
  std::int32_t FGroupType{};
  std::optional<StringList> FContactsDbId;
  // Sequence and TotalDiff are plain values supplied by the caller; nothing in this class counts
  // or advances them between messages.
  std::int32_t FSequence{};
  std::int32_t FTotalDiff{};
};

// A change in the user's contact requests; owns Inv_New_Contact.
class TMessageKOVE_INVITE_NEW_CONTACT final : public KeyedMessage<TMessageKOVE_INVITE_NEW_CONTACT> {
 public:
  static constexpr MessageInfo kInfo{KOVE_INVITE_NEW_CONTACT, "KOVE_INVITE_NEW_CONTACT",
                                     LogForm::Aux};
  TMessageKOVE_INVITE_NEW_CONTACT() { SetNewValues(); }

  std::int32_t DbId() const { return FDbId; }
  void SetDbId(std::int32_t value) { FDbId = value; }
  TKOVEAgentInvNewContactPool* Inv_New_Contact() const { return FInv_New_Contact.get(); }
  // Replaces and frees the earlier pool. InvList is a separate field and is not changed, so both
  // have to be set when both are meant to change.
  void SetInv_New_Contact(std::unique_ptr<TKOVEAgentInvNewContactPool> value) {
    FInv_New_Contact = std::move(value);
  }
  std::int32_t Operation() const { return FOperation; }
  void SetOperation(std::int32_t value) { FOperation = value; }
  std::int32_t Direction() const { return FDirection; }
  void SetDirection(std::int32_t value) { FDirection = value; }
  const std::optional<StringList>& InvList() const { return FInvList; }
  void SetInvList(std::optional<StringList> value) { FInvList = std::move(value); }

 private:
  friend KeyedMessage;
  static const KeyTable<TMessageKOVE_INVITE_NEW_CONTACT>& Keys();

  // Declared in this class because its base is KeyedMessage; the signed messages inherit theirs
  // and must not declare it again.
  std::int32_t FDbId{};
  std::unique_ptr<TKOVEAgentInvNewContactPool> FInv_New_Contact;
  std::int32_t FOperation{};
  std::int32_t FDirection{};
  std::optional<StringList> FInvList;
};

// Answers or withdraws a contact request.
class TMessageKOVE_RESPONSE_NEW_CONTACT final
    : public SignedRequest<TMessageKOVE_RESPONSE_NEW_CONTACT> {
 public:
  // With LogForm::Aux there is no LogFields() table, so a field added here needs a row in Keys()
  // and no entry in a log form.
  static constexpr MessageInfo kInfo{KOVE_RESPONSE_NEW_CONTACT, "KOVE_RESPONSE_NEW_CONTACT",
                                     LogForm::Aux};
  TMessageKOVE_RESPONSE_NEW_CONTACT() { SetNewValues(); }

  std::int32_t DbId_sender() const { return FDbId_sender; }
  // Sender and receiver have the same type, so the compiler will not notice if they are swapped.
  // Each must be set, since both start at -1.
  void SetDbId_sender(std::int32_t value) { FDbId_sender = value; }
  std::int32_t DbId_receiver() const { return FDbId_receiver; }
  void SetDbId_receiver(std::int32_t value) { FDbId_receiver = value; }
  std::int32_t Response() const { return FResponse; }
  void SetResponse(std::int32_t value) { FResponse = value; }
  const std::string& Msg_response() const { return FMsg_response; }
  void SetMsg_response(const std::string& value) { FMsg_response = value; }

 private:
  friend KeyedMessage;
  static const KeyTable<TMessageKOVE_RESPONSE_NEW_CONTACT>& Keys();

  // The three zeros last until SetNewValues() runs in the constructor; both ids then take their
  // default of -1 from Keys().
  std::int32_t FDbId_sender{};
  std::int32_t FDbId_receiver{};
  std::int32_t FResponse{};
  std::string FMsg_response;
};

}  // namespace serverlink
