// Serves the information page for the web benchmark (bench/web_bench.sh): a three-volume
// disk array in a temporary folder, seven queue lists with a few records, and the HTTP
// server on 127.0.0.1 at a port chosen by the system. Prints "port <n>" and the page's
// size in bytes, then serves until its input ends.
//
//   bench_web_info            serve (the script drives it with wrk)
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "framework/platform/Files.h"
#include "framework/platform/Volumes.h"
#include "framework/web/HVFhttp.h"
#include "operator/HttpPageSources.h"
#include "queues/QueueDb.h"
#include "storage/ArrayHost.h"
#include "storage/DiskArray.h"
#include "tests/support/QuietArrayHost.h"

namespace {

void AddImage(QueueDb& list, const char* name, float mib) {
  auto r = std::make_unique<QueueRecord>();
  std::memset(r.get(), 0, sizeof(QueueRecord));
  std::snprintf(r->id, sizeof r->id, "1700000000-%d", list.Count());
  std::snprintf(r->header.name, sizeof r->header.name, "%s", name);
  r->size = mib;
  list.Append(*r, false);
}

void AddJob(QueueDb& list, const char* name) {
  auto r = std::make_unique<QueueRecord>();
  std::memset(r.get(), 0, sizeof(QueueRecord));
  std::snprintf(r->id, sizeof r->id, "1700000001-%d", list.Count());
  std::snprintf(r->job.name, sizeof r->job.name, "%s", name);
  list.Append(*r, false);
}

}  // namespace

int main() {
  char folder[] = "/tmp/brevant-webbench-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  std::string root = std::string(folder) + "/volumes";
  for (const char* v : {"e", "f", "g"}) platform::MakeDirs(root + "/" + v + "/Brevant");
  platform::SetVolumeRoot(root);
  QuietArrayHost host;
  DiskArray array(host);
  array.Start();

  static QueueDb recent(array), archive(array), trash(array), queued(array), printed(array), jobsArchive(array),
      jobsTrash(array);
  for (QueueDb* l : {&recent, &archive, &trash, &queued, &printed, &jobsArchive, &jobsTrash}) l->Load("", false);
  AddImage(recent, "Banner 3m", 1536);
  AddImage(recent, "Flag", 1024);
  AddImage(archive, "Old banner", 2048);
  AddJob(queued, "Layout 1");
  AddJob(printed, "Layout 0");
  HttpPageSources s;
  s.array = &array;
  s.sourceRecent = &recent;
  s.sourceArchive = &archive;
  s.sourceTrash = &trash;
  s.jobsQueued = &queued;
  s.jobsPrinted = &printed;
  s.jobsArchive = &jobsArchive;
  s.jobsTrash = &jobsTrash;
  HttpPageSources::Use(s);

  HVFhttp server;
  if (!server.Open("/brevant/", 0, "127.0.0.1")) return 1;
  std::cout << "port " << server.LocalPort() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  server.Close();
  platform::RemoveTree(folder);
  return 0;
}
