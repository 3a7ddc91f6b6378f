#pragma once
// Function names and source lines of code addresses, for the crash report. The debug
// information is read (with libdw, through backward-cpp) in a child process forked at the
// time of the call, so that a process whose heap or locks may be broken never allocates
// or locks for it: the caller only reads the child's answer from a pipe, and a child that
// hangs or dies is given up after the time limit.
#include <cstdint>

namespace platform {

// One named frame: the function's name (demangled; a function inlined into another comes
// first, before the one it was inlined into) and its source line (0 when unknown).
using StackLineSink = void (*)(const char* function, int line, void* context);

// Names `count` frames (frames[0] the faulting instruction, the others return addresses)
// and calls `sink` for each named one, in stack order, on the calling thread. Frames
// without a name give nothing. Async-signal-safe for the caller (fork, pipe, poll, read,
// kill and waitpid only). Returns the number of lines given, or -1 when the child could
// not be started or gave no answer within `timeoutMs`.
int NameFrames(const uintptr_t* frames, int count, int timeoutMs, StackLineSink sink, void* context);

}  // namespace platform
