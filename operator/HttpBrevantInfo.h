#pragma once
// The information page ("/brevant/info*"): the state and space of the disk array and the
// sizes of the source-image and job lists, with links to their listings.
#include "framework/web/HVFhttpresource.h"

class HVF_HTTP_Brevant_Info : public HVFhttpresource {
 public:
  // Registers "/info*" with level 0, first pass.
  HVF_HTTP_Brevant_Info();
  int Generate(HVFhttprequest& request) override;
};
