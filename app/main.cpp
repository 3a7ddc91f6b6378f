#include "app/BVapp.h"

// The one application object, constructed during static initialisation.
static BVapp app;

// Switches are looked up in the command line where they are used: among them "-ip:ADDR"
// (printer address), "-no_printer" (replies from files), "-bind:ADDR", "-ports:BASE",
// "-printer_ports:BASE", "-web:HOST[:PORT]" and "-http:PORT" (read by BVapp::Boot);
// "-headless" is kept for the interface and needs nothing here.
int main(int argc, char** argv) { return app.Main(argc, argv); }
