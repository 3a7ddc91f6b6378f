#include "operator/BVpanel.h"

#include "framework/core/HVFlog.h"
#include "framework/draw/HVFimage.h"
#include "framework/draw/HVFskin.h"
#include "print/PrintWorker.h"
#include "queues/OutQ.h"
#include "storage/PanelCommands.h"

namespace {
int BrevantChannel() {
  static const int channel = theLog().AddChannel("Brevant");
  return channel;
}
}  // namespace

BVpanel::BVpanel(const OperatorContext& context)
    : startupPage(context.host), mainPage(context), context_(context) {
  // The skin is searched by the edition: the embedded edition never looks outside the
  // program's own folders.
  HVFskin::SetEmbedded(context.host.IsEmbedded());
}

void BVpanel::OnStart() {
  // Loaded once into the image cache: the page switches then draw at once.
  HVFimage::Load("BootGround", true, false);
  HVFimage::Load("BackGround", true, false);
  ShowPage("StartupPage");
}

void BVpanel::OnTick(int halfSecond) {
  OperatorHost& host = context_.host;
  // An end asked for from another thread (a signal, a stored update) closes the loop here,
  // also when it came before the loop started.
  if (host.EndRequested()) {
    EndModal(host.WaitForEnd());
    return;
  }
  HVFpage* page = CurrentPage();
  if (page == &startupPage && UI_PAGE_StartupPage::Ready(host)) {
    ShowMainPage();
  } else if (page == &mainPage && !host.Offline() && host.LinkState() == 0) {
    theLog().Write(BrevantChannel(), "Printer link lost: start page");
    ShowPage("StartupPage");
  }
  // The automatic start: the first armed job of the queue (or a job a restart cut short)
  // is moved to the active list and command 44 runs it on the print worker.
  if (CurrentPage() == &mainPage) context_.jobs.Tick(context_.printWorker.Idle(), false);
}

void BVpanel::ShowMainPage() {
  // A job a restart cut short is still in the active list; the tick's automatic start
  // runs it again once this page shows.
  ShowPage("MainPage");
}

void BVpanel::Execute(int commandId, intptr_t argument, int async) {
  switch (commandId) {
    case kPanelPrinterInfo:
    case kPanelSourcesChanged:
    case kPanelPrintEnded:
    case kPanelArrayRebuilt:
      // One full picture per change (rare events): a headless run's saved screen shows it.
      if (CurrentPage() == &mainPage) {
        mainPage.Refresh(true);
        Present(0, 0, 0, 0);
      }
      return;
    case kPanelRunActiveJob:
      // The worker runs one job at a time; a request while it prints is dropped, and the
      // job queue starts the next one when the running job has ended.
      if (!context_.printWorker.Request()) theLog().Write(BrevantChannel(), "Print start ignored: a job is printing");
      return;
    default:
      return;
  }
}
