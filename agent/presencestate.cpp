/*
 * Applies the presence rules to a TPresence the caller owns. KindOf sorts a state into one of
 * three kinds, and Apply follows a different rule for each. RememberBeforeDisconnection and
 * RestoreAfterReconnection work as a pair through FMYStateBeforeDisc.
 */
#include "agent/presencestate.h"

namespace presence {

Kind KindOf(int state) {
  switch (state) {
    case kInConference:
    case kInOtherConference:
      return Kind::Conference;
    case kWaitCallReply:
    case kWaitCallJoin:
    case kWaitInviteReply:
      return Kind::Waiting;
    default:
      return Kind::Plain;
  }
}

void Apply(TPresence& p, int state, bool restore, bool forced) {
  switch (KindOf(state)) {
    case Kind::Conference:
      p.FMYStateForced = forced;
      if (forced) {
        p.FMYState = p.FMYStateBeforeCall = state;
      } else {
        // Only a plain presence is remembered, so moving from conference 3 to 4 keeps the earlier
        // one. From 2, entering 3 stores 2, and a later plain change with restore gives 2 back.
        if (KindOf(p.FMYState) == Kind::Plain) p.FMYStateBeforeCall = p.FMYState;
        p.FMYState = state;
      }
      break;
    case Kind::Waiting:
      p.FMYState = state;
      break;
    case Kind::Plain:
      p.FMYStateForced = false;
      if (forced) p.FMYState = p.FMYStateBeforeCall = state;
      else p.FMYState = restore ? p.FMYStateBeforeCall : state;
      break;
  }
}

void RememberBeforeDisconnection(TPresence& p) {
  const int f = p.FMYState;
  // Offline changes nothing, so a repeated loss keeps what the first one remembered. A conference
  // or a wait is remembered as online.
  if (f == kDoNotDisturb || f == kNotPresent || f == kNotAvailable) p.FMYStateBeforeDisc = f;
  else if (f != kOffline) p.FMYStateBeforeDisc = kOnline;
}

void RestoreAfterReconnection(TPresence& p) {
  if (p.FMYStateBeforeDisc > 0) {
    p.FMYState = p.FMYStateBeforeDisc;
  } else {
    p.FMYState = kOnline;
    p.FMYStateBeforeCall = kOnline;
  }
}

int PreCallPresence(const TPresence& p) {
  const int before = p.FMYStateBeforeCall;
  return before == kOffline || KindOf(before) == Kind::Waiting ? kOnline : before;
}

int StatusCaptionId(const TPresence& p) {
  // A wait has no caption of its own.
  const int state = KindOf(p.FMYState) == Kind::Waiting ? PreCallPresence(p) : p.FMYState;
  switch (state) {
    case kDoNotDisturb: return 71;
    case kNotPresent: return 123;
    case kNotAvailable: return 124;
    case kInConference:
    case kInOtherConference: return 111;
    default: return 70;
  }
}

}  // namespace presence
