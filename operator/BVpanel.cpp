#include "operator/BVpanel.h"

#include "app/BVapp.h"
#include "framework/core/HVFlog.h"
#include "framework/ui/HVFimage.h"
#include "print/PrintWorker.h"
#include "queues/OutQ.h"
#include "queues/QueueDb.h"

void BVpanel::OnStart() {
  // Loaded once into the image cache: the page switches then draw at once.
  HVFimage::Load("BootGround", true, false);
  HVFimage::Load("BackGround", true, false);
  ShowPage("StartupPage");
}

void BVpanel::OnTick(int halfSecond) {
  BVapp* app = theBVapp();
  if (!app) return;
  // An end asked for from another thread (a signal, a stored update) closes the loop here,
  // also when it came before the loop started.
  if (app->EndRequested()) {
    EndModal(app->WaitForEnd());
    return;
  }
  HVFpage* page = CurrentPage();
  if (page == &startupPage && UI_PAGE_StartupPage::Ready(*app)) {
    ShowMainPage();
  } else if (page == &mainPage && !app->statusChannel.IsOffline() &&
             app->printerLinkState.load(std::memory_order_acquire) == 0) {
    theLog().Write(app->brevantChannel, "Printer link lost: start page");
    ShowPage("StartupPage");
  }
}

void BVpanel::ShowMainPage() {
  BVapp* app = theBVapp();
  // A job interrupted by a restart is still in the active list: it is run again.
  QueueDb& active = OutQ::Instance().Active();
  active.Lock();
  bool resume = active.Count() > 0;
  active.Unlock();
  if (resume && app) app->PostCommand(kCommandRunActiveJob, 0);
  ShowPage("MainPage");
}

void BVpanel::Execute(int commandId, intptr_t argument, int async) {
  switch (commandId) {
    case kCommandPrinterInfo:
    case kCommandSourcesChanged:
    case kCommandPrintEnded:
    case kCommandAllChanged:
      // One full picture per change (rare events): a headless run's saved screen shows it.
      if (CurrentPage() == &mainPage) {
        mainPage.Refresh(true);
        Present(0, 0, 0, 0);
      }
      return;
    case kCommandRunActiveJob:
      // The worker runs one job at a time; a request while it prints is dropped, and the
      // job queue starts the next one when the running job has ended.
      if (!PrintWorker::Instance().Request()) {
        if (BVapp* app = theBVapp()) theLog().Write(app->brevantChannel, "Print start ignored: a job is printing");
      }
      return;
    default:
      return;
  }
}
