#pragma once

#include <QPointer>

#include "agent/tam.h"

class TConfKove;
class TChat_Kove;
class TKOVELOG;
class TKOVEOPTION;
class TChatInf;
class TKOVECALL;
class TKOVEINFO;
class TKOVEClient;
class TInsertGRP;
class TAUTHPROXY;
class TBOXUPDATE;
class TExtPostInvite;
class TInvConta;
class TInvSend;
class TInvRecv;

// The sixteen forms that live for the whole run. Each is empty until the
// program block creates it, and again once it is destroyed: code that reaches
// a dialog tests it first, since TAM's construction runs before the others
// exist.
extern QPointer<TAM> AM;
extern QPointer<TConfKove> ConfKove;
extern QPointer<TChat_Kove> Chat_Kove;
extern QPointer<TKOVELOG> KOVELOG;
extern QPointer<TKOVEOPTION> KOVEOPTION;
extern QPointer<TChatInf> ChatInf;
extern QPointer<TKOVECALL> KOVECALL;
extern QPointer<TKOVEINFO> KOVEINFO;
extern QPointer<TKOVEClient> KOVEClient;
extern QPointer<TInsertGRP> InsertGRP;
extern QPointer<TAUTHPROXY> AUTHPROXY;
extern QPointer<TBOXUPDATE> BOXUPDATE;
extern QPointer<TExtPostInvite> ExtPostInvite;
extern QPointer<TInvConta> InvConta;
extern QPointer<TInvSend> InvSend;
extern QPointer<TInvRecv> InvRecv;

namespace agentforms {

// Creates TAM, then, unless its construction ended the run, the fifteen
// others in their fixed order. The main window stays hidden.
void CreateForms(TAM::StartOptions options);
// Destroys the forms, the dialogs first and the main window last (its
// FormDestroy then runs).
void DestroyForms();

}  // namespace agentforms
