/*
 * Answers the operator panel from the BVapp it holds: run state and printer identity come by
 * direct reads or through getters that take its lock, and the link counters come by atomic loads.
 */
#include "app/AppOperatorHost.h"

#include "app/BVapp.h"
#include "framework/system/HVFsys.h"

bool AppOperatorHost::EndRequested() { return app_.EndRequested(); }

int AppOperatorHost::WaitForEnd() { return app_.WaitForEnd(); }

bool AppOperatorHost::BootFinished() { return app_.BootFinished(); }

bool AppOperatorHost::Offline() { return app_.statusChannel.IsOffline(); }

// These acquire loads pair with the boot thread's release stores.
uint8_t AppOperatorHost::LinkState() { return app_.printerLinkState.load(std::memory_order_acquire); }

uint32_t AppOperatorHost::LinkRounds() { return app_.linkRounds.load(std::memory_order_acquire); }

std::string AppOperatorHost::PrinterAddress() { return app_.printerAddress; }

std::string AppOperatorHost::PrinterName() { return app_.PrinterName(); }

// This is the build's constant version, not one the printer reports.
std::string AppOperatorHost::Version() { return BVapp::kVersion; }
std::string AppOperatorHost::ExtendedCommands() { return app_.ExtendedCommands(); }

bool AppOperatorHost::IsEmbedded() { return HVFsys::IsEmbedded(); }

void AppOperatorHost::ConfirmExit() { app_.ConfirmExit(); }
