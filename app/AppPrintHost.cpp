/*
 * Answers the print engine through theBVapp() on each call: its printer address, ports and
 * extended commands.
 */
#include "app/AppPrintHost.h"

#include "app/BVapp.h"
#include "framework/platform/Process.h"

std::string AppPrintHost::PrinterAddress() { return theBVapp()->printerAddress; }

int AppPrintHost::PrinterDataPort() { return theBVapp()->network.printerDataPort; }

int AppPrintHost::PrinterStatusPort() { return theBVapp()->network.printerStatusPort; }

// Unlike the link loop, this ignores the status channel's offline state.
bool AppPrintHost::NoPrinter() { return platform::HasSwitch("-no_printer"); }

std::string AppPrintHost::ExtendedCommands() { return theBVapp()->ExtendedCommands(); }

void AppPrintHost::PostCommand(uint32_t command) { theBVapp()->PostCommand(command, 0); }
