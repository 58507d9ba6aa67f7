/*
 * Ties every contact and presence message to a table that pairs key names with the private fields
 * holding the values, and gives some messages a second table for the log. Each accessor builds its
 * table in a function-local static on the first call, which C++ runs once even when threads meet
 * there, and then returns that same object by reference. Rows hold member pointers, so whatever
 * works through a table reaches the fields directly and not through the setters. Classes derived
 * from SignedRequest pass their rows through SignedKeys; number and text rows end in two default
 * values, while object and list rows have none.
 */
#include "serverlink/messages/catalogue_contacts.h"

namespace serverlink {

const KeyTable<TMessageKOVE_PREF_REFRESH>& TMessageKOVE_PREF_REFRESH::Keys() {
  using M = TMessageKOVE_PREF_REFRESH;
  using K = Key<M>;
  static const KeyTable<M> keys{
      K::Object("Pref_diff", &M::FPref_diff),
      K::Int("Complete", &M::FComplete, 1, 1),
  };
  return keys;
}

const KeyTable<TMessageKOVE_CHANGE_ST_REQ>& TMessageKOVE_CHANGE_ST_REQ::Keys() {
  using M = TMessageKOVE_CHANGE_ST_REQ;
  // SignedKeys builds the table from the rows it is given, so a class derived from SignedRequest
  // lists just the fields it declares itself.
  static const KeyTable<M> keys = SignedKeys({Key<M>::Int("Status", &M::FStatus, 1, 1)});
  return keys;
}

const KeyTable<TMessageKOVE_FORCE_STATUS>& TMessageKOVE_FORCE_STATUS::Keys() {
  using M = TMessageKOVE_FORCE_STATUS;
  // The key is "Status" although the field is FExt_Status: the string names the value in the
  // message, so the field can be renamed freely but the string cannot.
  static const KeyTable<M> keys{Key<M>::Int("Status", &M::FExt_Status, 1, 1)};
  return keys;
}

const KeyTable<TMessageKOVE_FORCE_PREF>& TMessageKOVE_FORCE_PREF::Keys() {
  using M = TMessageKOVE_FORCE_PREF;
  using K = Key<M>;
  static const KeyTable<M> keys{
      K::Object("PrefList", &M::FPrefList),
      K::Int("Final", &M::FFinal, 0, 0),
  };
  return keys;
}

const FieldForm<TMessageKOVE_FORCE_PREF>& TMessageKOVE_FORCE_PREF::LogFields() {
  using M = TMessageKOVE_FORCE_PREF;
  using S = Show<M>;
  // The two brace groups are separate arguments of the form: pref belongs to the first and final
  // to the second. Merging them would still list both fields but pass a different form.
  static const FieldForm<M> form{{{"pref", S::FirstNames(&M::FPrefList, "no preferred")}},
                                 {{"final", S::Value(&M::FFinal)}}};
  return form;
}

const KeyTable<TMessageKOVE_SAVE_PREF_REQ>& TMessageKOVE_SAVE_PREF_REQ::Keys() {
  using M = TMessageKOVE_SAVE_PREF_REQ;
  using K = Key<M>;
  static const KeyTable<M> keys = SignedKeys({
      K::Int("Final", &M::FFinal, 0, 0),
      K::Int("Contact_mode", &M::FContact_mode, 0, 0),
      K::Text("Contact_msg", &M::FContact_msg, "", ""),
      K::List("User_list", &M::FUser_list),
  });
  return keys;
}

const FieldForm<TMessageKOVE_SAVE_PREF_REQ>& TMessageKOVE_SAVE_PREF_REQ::LogFields() {
  using M = TMessageKOVE_SAVE_PREF_REQ;
  using S = Show<M>;
  // FDbId is not declared in this class; it is inherited through SignedRequest. Masked() receives
  // no member pointer, so this entry has no way to put the cookie's value in the log. FUser_list
  // appears under the label "pref", since log labels are independent of key names.
  static const FieldForm<M> form{{
      {"dbid", S::Value(&M::FDbId)},
      {"cookie", S::Masked()},
      {"final", S::Value(&M::FFinal)},
      {"contact_mode", S::Value(&M::FContact_mode)},
      {"contact_msg", S::Value(&M::FContact_msg)},
      {"pref", S::Items(&M::FUser_list, "no preferred")},
  }};
  return form;
}

const KeyTable<TMessageKOVE_SAVE_PREF_REPLY>& TMessageKOVE_SAVE_PREF_REPLY::Keys() {
  using M = TMessageKOVE_SAVE_PREF_REPLY;
  using K = Key<M>;
  static const KeyTable<M> keys{
      K::Int("Final", &M::FFinal, 0, 0),
      K::Object("Pref_diff", &M::FPref_diff),
  };
  return keys;
}

const KeyTable<TMessageKOVE_SEARCH_REQ>& TMessageKOVE_SEARCH_REQ::Keys() {
  using M = TMessageKOVE_SEARCH_REQ;
  using K = Key<M>;
  // Without changes by the caller the limit is switched on (UseSearchLimit 1) with SearchLimit
  // 100, and the three text criteria are empty.
  static const KeyTable<M> keys = SignedKeys({
      K::Int("Mode", &M::FMode, 0, 0),
      K::Text("Name", &M::FName, "", ""),
      K::Text("Group", &M::FGroup, "", ""),
      K::Text("Surname", &M::FSurname, "", ""),
      K::Int("UseSearchLimit", &M::FUseSearchLimit, 1, 1),
      K::Int("SearchLimit", &M::FSearchLimit, 100, 100),
  });
  return keys;
}

const KeyTable<TMessageKOVE_SEARCH_REPLY>& TMessageKOVE_SEARCH_REPLY::Keys() {
  using M = TMessageKOVE_SEARCH_REPLY;
  using K = Key<M>;
  // Both defaults of SearchTotCount are 100, so reading 100 does not by itself prove that the
  // sender supplied a count.
  static const KeyTable<M> keys{
      K::Object("PrefList", &M::FPrefList),
      K::Int("SearchTotCount", &M::FSearchTotCount, 100, 100),
  };
  return keys;
}

const FieldForm<TMessageKOVE_SEARCH_REPLY>& TMessageKOVE_SEARCH_REPLY::LogFields() {
  using M = TMessageKOVE_SEARCH_REPLY;
  using S = Show<M>;
  static const FieldForm<M> form{{{"pref", S::FirstNames(&M::FPrefList, "no preferred")}},
                                 {{"searchtotcount", S::Value(&M::FSearchTotCount)}}};
  return form;
}

const KeyTable<TMessageKOVE_PROFILE_REPLY>& TMessageKOVE_PROFILE_REPLY::Keys() {
  using M = TMessageKOVE_PROFILE_REPLY;
  using K = Key<M>;
  // HexList and List both bind an optional StringList, so swapping one for the other would compile
  // and yet change how the names travel. Default_prof is a Text row and has no part in the list's
  // hexadecimal handling.
  static const KeyTable<M> keys{
      K::HexList("Profile_list", &M::FProfile_list),
      K::Text("Default_prof", &M::FDefault_prof, "", ""),
  };
  return keys;
}

const FieldForm<TMessageKOVE_PROFILE_REPLY>& TMessageKOVE_PROFILE_REPLY::LogFields() {
  using M = TMessageKOVE_PROFILE_REPLY;
  using S = Show<M>;
  // This form passes a closing text as third argument, which the other forms here leave out.
  static const FieldForm<M> form{{{"prof", S::Items(&M::FProfile_list, "no profiles")}},
                                 {{"default_prof", S::Value(&M::FDefault_prof)}},
                                 " )"};
  return form;
}

const KeyTable<TMessageKOVE_GROUP_REPLY>& TMessageKOVE_GROUP_REPLY::Keys() {
  using M = TMessageKOVE_GROUP_REPLY;
  static const KeyTable<M> keys{Key<M>::HexList("Group_list", &M::FGroup_list)};
  return keys;
}

const FieldForm<TMessageKOVE_GROUP_REPLY>& TMessageKOVE_GROUP_REPLY::LogFields() {
  using M = TMessageKOVE_GROUP_REPLY;
  static const FieldForm<M> form{{{"group", Show<M>::Items(&M::FGroup_list, "no groups")}}};
  return form;
}

const KeyTable<TMessageKOVE_MNG_GROUP>& TMessageKOVE_MNG_GROUP::Keys() {
  using M = TMessageKOVE_MNG_GROUP;
  using K = Key<M>;
  // Op defaults to -1 and not 0, so an order whose Op was never set can be told from one set to 0.
  // Sequence starts at 1 while TotalDiff starts at 0.
  static const KeyTable<M> keys = SignedKeys({
      K::Int("Op", &M::FOp, -1, -1),
      K::Text("GroupName", &M::FGroupName, "", ""),
      K::Text("NewGroupName", &M::FNewGroupName, "", ""),
      K::Int("GroupOpenClosed", &M::FGroupOpenClosed, 0, 0),
      K::Int("GroupType", &M::FGroupType, 0, 0),
      K::List("ContactsDbId", &M::FContactsDbId),
      K::Int("Sequence", &M::FSequence, 1, 1),
      K::Int("TotalDiff", &M::FTotalDiff, 0, 0),
  });
  return keys;
}

const KeyTable<TMessageKOVE_INVITE_NEW_CONTACT>& TMessageKOVE_INVITE_NEW_CONTACT::Keys() {
  using M = TMessageKOVE_INVITE_NEW_CONTACT;
  using K = Key<M>;
  // DbId has its own row here because this message derives from KeyedMessage directly and does not
  // go through SignedKeys.
  static const KeyTable<M> keys{
      K::Int("DbId", &M::FDbId, -1, -1),
      K::Object("Inv_New_Contact", &M::FInv_New_Contact),
      K::Int("Operation", &M::FOperation, 0, 0),
      K::Int("Direction", &M::FDirection, 0, 0),
      K::List("InvList", &M::FInvList),
  };
  return keys;
}

const KeyTable<TMessageKOVE_RESPONSE_NEW_CONTACT>& TMessageKOVE_RESPONSE_NEW_CONTACT::Keys() {
  using M = TMessageKOVE_RESPONSE_NEW_CONTACT;
  using K = Key<M>;
  // Both ids default to -1, which keeps an id that was never set apart from 0, while Response
  // defaults to 0 and so cannot show whether it was set.
  static const KeyTable<M> keys = SignedKeys({
      K::Int("DbId_sender", &M::FDbId_sender, -1, -1),
      K::Int("DbId_receiver", &M::FDbId_receiver, -1, -1),
      K::Int("Response", &M::FResponse, 0, 0),
      K::Text("Msg_response", &M::FMsg_response, "", ""),
  });
  return keys;
}

}  // namespace serverlink
