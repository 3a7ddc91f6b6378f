#pragma once
// Reads of file mappings that survive the loss of the file's disk.
//
// A mapped page that is not in memory is read from the disk when it is first touched;
// when the disk can no longer deliver it (pulled, failed) the kernel raises SIGBUS on the
// thread that touched it, which would end the process. Inside GuardedRead such a fault
// ends only the guarded call: the call returns false and the thread goes on.
//
// The guarded function must leave nothing to clean up when it is cut short (no locks
// taken, no memory allocated, no objects with destructors): it copies or decodes bytes
// from mappings into buffers of the caller. A guarded read costs no system call unless
// it faults.
//
// FileMapping::Open keeps the process's SIGBUS handler in place (EnsureBusGuard); any
// other SIGBUS goes on to the handler that was there before (the crash report, or the
// default action).
namespace platform {

// Runs fn(arg); false when it was cut short by a mapped page that could not be read.
bool GuardedRead(void (*fn)(void* arg), void* arg);

// The same for any callable (called once, by reference).
template <class F>
bool GuardedRead(F& f) {
  return GuardedRead([](void* p) { (*static_cast<F*>(p))(); }, &f);
}

// Installs the SIGBUS handler that GuardedRead needs unless it is already the current one
// (a handler installed since is kept and called for faults outside a guarded read).
void EnsureBusGuard();

}  // namespace platform
