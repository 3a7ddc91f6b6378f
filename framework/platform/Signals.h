#pragma once
// Process signals. The end signals (SIGTERM, SIGINT) are turned into calls on an ordinary
// thread, so that whatever handles them may lock, log and post like any other code.
namespace platform {

using EndSignalHandler = void (*)(int signal, void* context);

// Installs handlers for SIGTERM and SIGINT; each delivery calls `handler` on the thread
// "SignalThread" (started here, alive for the rest of the process). Only the first call
// installs; later calls replace the handler. False when the thread or pipe cannot be made.
bool InstallEndSignals(EndSignalHandler handler, void* context);

// Network start. Sockets need no library start-up on Linux; a write to a connection the
// peer has closed must not end the process, so SIGPIPE is ignored. Returns 0 (success)
// or an error number.
int StartNetworking();

}  // namespace platform
