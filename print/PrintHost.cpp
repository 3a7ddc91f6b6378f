/*
 * Keeps one process-wide PrintHost pointer: Install publishes it with release ordering and Get
 * reads it with acquire.
 */
#include "print/PrintHost.h"

#include <atomic>

namespace {
std::atomic<PrintHost*> installed{nullptr};
}

PrintHost* PrintHost::Get() { return installed.load(std::memory_order_acquire); }

void PrintHost::Install(PrintHost* host) { installed.store(host, std::memory_order_release); }
