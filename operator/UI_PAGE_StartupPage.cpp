/*
 * Drives the start page: one centred status label over the boot picture, refreshed on show and on
 * every tick from the host's state. StatusText turns the link rounds, the offline flag and the
 * link state into a message. ShowStatus writes it only when it differs from the last one shown,
 * and Ready tells the panel when the main page may replace this one.
 */
#include "operator/UI_PAGE_StartupPage.h"

#include "framework/draw/HVFimage.h"
#include "framework/ui/HVFflags.h"
#include "framework/ui/HVFwidget.h"
#include "framework/ui/HVFwnd.h"

void UI_PAGE_StartupPage::Declare() {
  Clear();
  // Under the accent line of the boot picture, across the middle half of the screen.
  DeclareWidgets(1, 0, 0, 6, 12.6, 12, 0.9, nullptr, UI_LABEL | UI_FONT_MEDIUM | UI_CENTER, ID_BOOT_STATUS,
                 "ID_BOOT_STATUS", " ");
  EndDeclarations();
}

void UI_PAGE_StartupPage::DrawBackground(HVFwnd* window) {
  // A skin without the picture shows its ordinary background instead.
  window->SetBackground(HVFimage::Load("BootGround", true, false));
  window->RestoreBackground(0, 0, 0, 0);
}

void UI_PAGE_StartupPage::OnShow() {
  // Forgetting the last text makes the first ShowStatus after a show always write, even if the
  // text is unchanged since the page was last up.
  shown_.clear();
  HVFwidget* status = owner()->FindWidget(ID_BOOT_STATUS);
  status->SetTextColor(170, 192, 224);
  ShowStatus();
}

// The tick count is not used; every tick re-reads the host's state.
void UI_PAGE_StartupPage::OnTick(int halfSecond) { ShowStatus(); }

void UI_PAGE_StartupPage::ShowStatus() {
  // Before the page has an owner window there is no label to write to.
  if (!owner()) return;
  std::string text = StatusText(host_);
  if (text == shown_) return;  // a label redraws on every SetText
  shown_ = text;
  owner()->FindWidget(ID_BOOT_STATUS)->SetText("%s", text.c_str());
}

std::string UI_PAGE_StartupPage::StatusText(OperatorHost& host) {
  // The checks run in order: before the first link round nothing else is reported, and offline
  // wins over the link state.
  if (host.LinkRounds() == 0) return "Starting the disk array and the queues ...";
  if (host.Offline()) return "Working without a printer";
  uint8_t state = host.LinkState();
  // Link state 0 means no link yet; any other state is reported as connected.
  if (state == 0) return "Waiting for the printer at " + host.PrinterAddress() + " ...";
  return "Printer " + host.PrinterAddress() + " connected, waiting until it is ready ...";
}

bool UI_PAGE_StartupPage::Ready(OperatorHost& host) {
  // A link state of 2 or more is enough on its own; offline, the boot must also have finished.
  if (host.LinkState() >= 2) return true;
  return host.Offline() && host.BootFinished();
}
