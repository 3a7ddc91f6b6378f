#include "framework/core/HVFlog.h"

int main(int argc, char** argv) {
  theLog().Write(0, "brevant %d arguments", argc - 1);
  return 0;
}
