/*
 * Builds everything the page tests need before each test: volume folders in a temporary folder, a
 * started disk array, seven queue lists sharing that array, and a loopback HTTP server. SetUp
 * creates the volume folders before starting the array, fills the lists and installs them through
 * HttpPageSources::Use, and only then opens the server so no request sees half-built state.
 * TearDown closes the server before clearing the page sources.
 */
#pragma once
// The application's web pages served over loopback: a three-volume disk array in a
// temporary folder, the seven queue lists in memory with a few records, and an HTTP
// server of the test's own on a port chosen by the system, serving the program's http
// folder. Used by the page tests and the browser test.
#include <gtest/gtest.h>

#include <cstring>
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
#include "tests/support/TempDir.h"

class WebPagesFixture : public ::testing::Test {
 protected:
  using Host = QuietArrayHost;

  void SetUp() override {
    // The three volume folders must exist before the array is started.
    platform::SetVolumeRoot(dir / "volumes");
    for (const char* v : {"e", "f", "g"}) platform::MakeDirs(dir / (std::string("volumes/") + v + "/Brevant"));
    array->Start();
    QueueDb* all[] = {&recent, &archive, &trash, &queued, &printed, &jobsArchive, &jobsTrash};
    // Each list is loaded before records are appended to it.
    for (QueueDb* list : all) list->Load("", false);

    recent.Append(Image("Banner 3m", "Vinyl matte", 1536.0f, false), false);
    // A name containing markup characters and quotes, so page tests can check that names are
    // escaped.
    recent.Append(Image("Poster <A0> & \"more\"", "Paper", 512.0f, true), false);
    recent.Append(Image("Flag", "Textile", 1024.0f, false), false);
    archive.Append(Image("Old banner", "Vinyl", 2048.0f, false), false);
    queued.Append(Job("Layout 1", "600x600 4 pass"), false);
    queued.Append(Job("Layout 2", "300x600 2 pass"), false);
    printed.Append(Job("Layout 0", "600x600 4 pass"), false);

    HttpPageSources s;
    s.array = array.get();
    s.sourceRecent = &recent;
    s.sourceArchive = &archive;
    s.sourceTrash = &trash;
    s.jobsQueued = &queued;
    s.jobsPrinted = &printed;
    s.jobsArchive = &jobsArchive;
    s.jobsTrash = &jobsTrash;
    HttpPageSources::Use(s);

    // Only the program's own http folder is served; the empty second folder gives no fallback.
    server.SetFileFolders((std::string(BREVANT_BIN_DIR) + "/http").c_str(), "");
    ASSERT_TRUE(server.Open("/brevant/", 0, "127.0.0.1"));
    port = server.LocalPort();
  }

  void TearDown() override {
    server.Close();
    HttpPageSources::Use(HttpPageSources());
  }

  // Image and Job return this one static record, zeroed again on every call, so each Append must
  // take the record before the next call overwrites it.
  static QueueRecord& Blank() {
    static QueueRecord r;
    std::memset(&r, 0, sizeof r);
    return r;
  }
  static const QueueRecord& Image(const char* name, const char* profile, float mib, bool failed) {
    QueueRecord& r = Blank();
    // Copying at most size - 1 bytes leaves the last byte zero from the memset, so every field
    // ends in a terminator.
    std::strncpy(r.id, "1700000000-1", sizeof r.id - 1);
    std::strncpy(r.header.name, name, sizeof r.header.name - 1);
    std::strncpy(r.header.profile, profile, sizeof r.header.profile - 1);
    r.size = mib;
    r.failed = failed ? 1 : 0;
    return r;
  }
  static const QueueRecord& Job(const char* name, const char* printMode) {
    QueueRecord& r = Blank();
    std::strncpy(r.id, "1700000001-1", sizeof r.id - 1);
    std::strncpy(r.job.name, name, sizeof r.job.name - 1);
    std::strncpy(r.printMode.name, printMode, sizeof r.printMode.name - 1);
    r.job.state = JOB_IDLE;
    r.job.copies = 1;
    return r;
  }

  TempDir dir;
  Host host;
  // Declared after host and before the lists, since members are built in this order and each list
  // needs the array.
  std::unique_ptr<DiskArray> array = std::make_unique<DiskArray>(host);  // started by SetUp
  QueueDb recent{*array}, archive{*array}, trash{*array}, queued{*array}, printed{*array}, jobsArchive{*array},
      jobsTrash{*array};
  HVFhttp server;
  int port = 0;
};
