#pragma once
// The application's objects below the operator interface: the print-mode table, the disk
// array, the two queues with the job control, and the print worker, each made with the
// collaborators it uses (see the constructor in app/BVapp.cpp, which builds them in this
// order). There is one set per process (BVapp::Objects), never destroyed: data-port
// connections, the print worker and the array's rebuild may still use them while the
// process ends.
#include "app/AppArrayHost.h"
#include "app/AppDialogs.h"
#include "app/AppPrintHost.h"
#include "print/PrintWorker.h"
#include "queues/OutQ.h"
#include "queues/OutQControl.h"
#include "queues/SourceQ.h"
#include "storage/DiskArray.h"
#include "storage/PrintModeTable.h"

struct AppObjects {
  AppObjects();
  AppObjects(const AppObjects&) = delete;
  AppObjects& operator=(const AppObjects&) = delete;

  PrintModeTable printModes;    // replaced at every connection to the printer
  AppArrayHost arrayHost;
  DiskArray array;
  AppDialogs dialogs;
  OutQControl jobControl;       // shared by the job queue's actions and the print engine
  SourceQ sources;
  OutQ jobs;
  AppPrintHost printHost;
  PrintWorker printWorker;      // runs the print engine on panel command 44
};
