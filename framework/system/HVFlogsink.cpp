/*
 * Static entry points for the log sink: each call reads the connected sink and forwards to it, or
 * gives -1 or drops the line while none is connected.
 */
#include "framework/system/HVFlogsink.h"

int HVFlogsink::Channel(const char* name) {
  HVFlogsink* sink = Connected();
  return sink ? sink->AddChannel(name) : -1;
}

void HVFlogsink::Write(int channel, const char* format, ...) {
  HVFlogsink* sink = Connected();
  // A channel of -1, which Channel returns while no sink is connected, is dropped even when a sink
  // is connected by now.
  if (!sink || channel < 0) return;
  va_list args;
  va_start(args, format);
  sink->WriteV(channel, format, args);
  va_end(args);
}
