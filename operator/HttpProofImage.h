#pragma once
// The proof picture of a job ("/brevant/proof/<id>.png"): one copy of the job's lines as
// the print engine would send them, drawn as a PNG 2000 pixels wide with the media width
// and the repeat frames marked (print/Proof.h). <id> is a job id, or the id of a stored
// image for its one-image job. Anything else under "/proof/" (a path character, another
// extension, an unknown id, an image still arriving) gets 404 and a line on the "HTTP"
// channel; the id is checked to be digits and one dash before any file is named by it.
#include "framework/web/HVFhttpresource.h"

class HVF_HTTP_Proof_Image : public HVFhttpresource {
 public:
  // Registers "/proof/*" with level 0, first pass.
  HVF_HTTP_Proof_Image();
  // 1 with the PNG, or kNotFound.
  int Generate(HVFhttprequest& request) override;
};
