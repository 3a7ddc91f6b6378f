/*
 * Implements the service tool's array host: the disk array's operator messages are printed to
 * standard error with their code and number, and the embedded-edition check is left to the
 * platform.
 */
#include "tools/jobtool/ToolArrayHost.h"

#include <cstdio>

#include "framework/platform/Process.h"

void ToolArrayHost::RaiseMessage(int code, int number) {
  std::fprintf(stderr, "brevant-job: the disk array reports message %d (%d)\n", code, number);
}

bool ToolArrayHost::IsEmbedded() { return platform::DetectEmbeddedEdition(); }
