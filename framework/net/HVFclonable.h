#pragma once
// Root of objects that can make a new object of their own dynamic class: the socket
// servers clone themselves for every connection they accept.
class HVFclonable {
 public:
  virtual ~HVFclonable() = default;
  // A new object of the same dynamic class (the caller owns it).
  virtual HVFclonable* Clone() const = 0;
};
