#pragma once

// A session's presence as the main window keeps it, and the rules by which it
// changes: what is remembered before a conference and given back after it,
// what a presence imposed by the server does, and how the presence survives a
// lost connection. Plain values, no window.
namespace presence {

inline constexpr int kOffline = 0;
inline constexpr int kOnline = 1;
inline constexpr int kDoNotDisturb = 2;
inline constexpr int kInConference = 3;        // a conference of this service
inline constexpr int kInOtherConference = 4;   // the media client started on its own
inline constexpr int kWaitCallReply = 5;
inline constexpr int kWaitCallJoin = 6;
inline constexpr int kWaitInviteReply = 7;
inline constexpr int kNotPresent = 101;
inline constexpr int kNotAvailable = 102;

enum class Kind { Plain, Conference, Waiting };
Kind KindOf(int state);

struct TPresence {
  int FMYState = 0;            // the session's presence
  int FMYStateBeforeCall = 0;  // where it goes back after a conference or a wait
  int FMYStateBeforeDisc = 0;  // what a reconnection restores
  bool FMYStateForced = false; // the conference presence was imposed
};

// The stored part of a presence change: with restore, a plain unforced change
// gives the remembered pre-call presence back instead of `state`.
void Apply(TPresence& p, int state, bool restore, bool forced);
// A waiting presence is the window's own: the session never hears of it.
inline bool ReachesSession(int state) { return KindOf(state) != Kind::Waiting; }

// Run when a signed-in session loses its connection.
void RememberBeforeDisconnection(TPresence& p);
// Run at a successful sign-in; FMYState is then what the server is told.
void RestoreAfterReconnection(TPresence& p);

// The presence a signed-in session returns to when a call or an invitation
// ends: the remembered one, online where that is a wait or offline, which a
// signed-in session cannot stay in.
int PreCallPresence(const TPresence& p);

// The text id of the status bar's caption for a signed-in session: its
// presence, or during a wait the presence it goes back to.
int StatusCaptionId(const TPresence& p);

}  // namespace presence
