/*
 * Creates and destroys the program's long-lived forms through global pointers that other code
 * reads. CreateForms builds the main window first and the dialogs after it, and DestroyForms takes
 * them down in the reverse order. Either the whole set or just the first form may exist when
 * DestroyForms runs, and both cases work.
 */
#include "agent/forms.h"

#include "agent/application.h"
#include "agent/dialogs/authproxy.h"
#include "agent/dialogs/boxupdate.h"
#include "agent/dialogs/chatinf.h"
#include "agent/dialogs/chatkove.h"
#include "agent/dialogs/confkove.h"
#include "agent/dialogs/extpostinvite.h"
#include "agent/dialogs/insertgrp.h"
#include "agent/dialogs/invconta.h"
#include "agent/dialogs/invrecv.h"
#include "agent/dialogs/invsend.h"
#include "agent/dialogs/kovecall.h"
#include "agent/dialogs/koveclient.h"
#include "agent/dialogs/koveinfo.h"
#include "agent/dialogs/kovelog.h"
#include "agent/dialogs/koveoption.h"

// QPointer turns null by itself when its object is destroyed, so a form deleted elsewhere leaves
// no dangling pointer here.
QPointer<TAM> AM;
QPointer<TConfKove> ConfKove;
QPointer<TChat_Kove> Chat_Kove;
QPointer<TKOVELOG> KOVELOG;
QPointer<TKOVEOPTION> KOVEOPTION;
QPointer<TChatInf> ChatInf;
QPointer<TKOVECALL> KOVECALL;
QPointer<TKOVEINFO> KOVEINFO;
QPointer<TKOVEClient> KOVEClient;
QPointer<TInsertGRP> InsertGRP;
QPointer<TAUTHPROXY> AUTHPROXY;
QPointer<TBOXUPDATE> BOXUPDATE;
QPointer<TExtPostInvite> ExtPostInvite;
QPointer<TInvConta> InvConta;
QPointer<TInvSend> InvSend;
QPointer<TInvRecv> InvRecv;

namespace agentforms {

void CreateForms(TAM::StartOptions options) {
  // AM is assigned only once the constructor has returned, so code running inside that constructor
  // still finds it empty.
  AM = new TAM(std::move(options));
  if (agentapp::Terminated()) return;
  ConfKove = new TConfKove();
  Chat_Kove = new TChat_Kove();
  KOVELOG = new TKOVELOG();
  KOVEOPTION = new TKOVEOPTION();
  ChatInf = new TChatInf();
  KOVECALL = new TKOVECALL();
  KOVEINFO = new TKOVEINFO();
  KOVEClient = new TKOVEClient();
  InsertGRP = new TInsertGRP();
  AUTHPROXY = new TAUTHPROXY();
  BOXUPDATE = new TBOXUPDATE();
  ExtPostInvite = new TExtPostInvite();
  InvConta = new TInvConta();
  InvSend = new TInvSend();
  InvRecv = new TInvRecv();
}

void DestroyForms() {
  // Deleting null does nothing, which covers dialogs skipped by the early return in CreateForms.
  delete InvRecv.data();
  delete InvSend.data();
  delete InvConta.data();
  delete ExtPostInvite.data();
  delete BOXUPDATE.data();
  delete AUTHPROXY.data();
  delete InsertGRP.data();
  delete KOVEClient.data();
  delete KOVEINFO.data();
  delete KOVECALL.data();
  delete ChatInf.data();
  delete KOVEOPTION.data();
  delete KOVELOG.data();
  delete Chat_Kove.data();
  delete ConfKove.data();
  delete AM.data();
}

}  // namespace agentforms
