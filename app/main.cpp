#include "app/BVapp.h"

// The one application object, constructed during static initialisation.
static BVapp app;

// Switches are looked up in the command line where they are used; "-headless" is kept
// for the interface and needs nothing here.
int main(int argc, char** argv) { return app.Main(argc, argv); }
