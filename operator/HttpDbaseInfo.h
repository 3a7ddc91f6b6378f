#pragma once
// The queue listing page ("/brevant/dbase-<list>"): every record of one of the seven
// queue lists in stored order, one table row each.
#include "framework/web/HVFhttpresource.h"

class HVF_HTTP_Dbase_Info : public HVFhttpresource {
 public:
  // Registers "/dbase*" with level 0, first pass.
  HVF_HTTP_Dbase_Info();
  // 0 when the path names none of the lists.
  int Generate(HVFhttprequest& request) override;
};
