#include "operator/HttpDbaseInfo.h"

#include <cstring>
#include <string>

#include "framework/core/HVFapp.h"
#include "operator/HttpPageSources.h"
#include "queues/QueueDb.h"

namespace {

struct Listing {
  const char* key;    // text looked for in the path
  const char* title;
  bool source;        // image-form list
  QueueDb* HttpPageSources::*list;
};

// Tested in this order; the first text found anywhere in the path chooses the list.
const Listing kListings[] = {
    {"src-recent", "Source queue: recent items", true, &HttpPageSources::sourceRecent},
    {"src-archive", "Source queue: archived items", true, &HttpPageSources::sourceArchive},
    {"src-trash", "Source queue: trash items", true, &HttpPageSources::sourceTrash},
    {"out-queued", "Output queue: queued items", false, &HttpPageSources::jobsQueued},
    {"out-printed", "Output queue: printed items", false, &HttpPageSources::jobsPrinted},
    {"out-archive", "Output queue: archived items", false, &HttpPageSources::jobsArchive},
    {"out-trash", "Output queue: trash items", false, &HttpPageSources::jobsTrash},
};

constexpr int kDateAndMinutes = 0x01 | 0x40;  // "%d/%m/%y %H:%M"

// A fixed-size text field as a string (stops at the terminator or the field's end).
std::string Field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

}  // namespace

HVF_HTTP_Dbase_Info::HVF_HTTP_Dbase_Info() { SetPath("/dbase*", 0, false); }

int HVF_HTTP_Dbase_Info::Generate(HVFhttprequest& request) {
  const Listing* listing = nullptr;
  for (const Listing& l : kListings) {
    if (std::strstr(request.path, l.key)) {
      listing = &l;
      break;
    }
  }
  if (!listing) return 0;
  HttpPageSources sources = HttpPageSources::Current();
  QueueDb* list = sources.*(listing->list);

  SetStyle("tr td { padding: 5px !important; }");
  OpenBody("root", "fluid");
  NavBar(listing->title);
  NavBar(nullptr);
  Append("<div class=\"row\">\r\n");
  Append("<div class=\"col-xs-12\">\r\n");
  Append("<table class=\"table table-striped table-bordered\" style=\"white-space: nowrap\">\r\n<thead><tr>\r\n");
  if (listing->source) {
    Append("<th class=\"text-center\" width='100px'>Date</th><th class=\"text-center\">Job name</th>"
           "<th class=\"text-center\" width='60px'>Profile</th><th class=\"text-center\" width='80px'>Size (MB)</th>"
           "<th class=\"text-center\" width='80px'>Cmd</th></tr></thead>\r\n");
  } else {
    Append("<th class=\"text-center\" width='100px'>Date</th><th class=\"text-center\">Job name</th>"
           "<th class=\"text-center\">Print mode</th></tr></thead>\r\n");
  }
  Append("</tr></thead>\r\n");

  // Names come from RIPs and operators: they are escaped so that no name can add markup
  // or script to the page. The list is read under its lock, so that a record added or
  // moved meanwhile cannot take the array away under the page.
  if (list) {
    list->Lock();
    for (int i = 0; i < list->Count(); ++i) {
      const QueueRecord* r = list->Stored(i);
      if (!r) break;
      Append("<tr %s>", r->failed ? "class='danger'" : "");
      Append("<td>%s</td>\r\n", HVFapp::FormatTime(kDateAndMinutes, r->time));
      if (listing->source) {
        Append("<td>%s</td>\r\n", Escape(Field(r->header.name, sizeof r->header.name).c_str()).c_str());
        Append("<td>%s</td>\r\n", Escape(Field(r->header.profile, sizeof r->header.profile).c_str()).c_str());
        Append("<td class='text-right'>%.1f</td>\r\n", r->size);
        Append("<td>%s</td>\r\n", "");
      } else {
        Append("<td>%s</td>\r\n", Escape(Field(r->job.name, sizeof r->job.name).c_str()).c_str());
        Append("<td>%s</td>\r\n",
               Escape(Field(r->printMode.name, sizeof r->printMode.name).c_str()).c_str());
      }
      Append("</tr>");
    }
    list->Unlock();
  }

  Append("</tbody></table>\r\n");
  Append("</div>");
  Append("</div>\r\n");
  OpenBody(nullptr, nullptr);
  Finish();
  return 1;
}
