// What long operations report to a progress window.
#pragma once
#include <string>

namespace kalviro {

class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void SetRange(int lower, int upper) = 0;
  virtual void StepIt(const std::string& text) = 0;
};

} // namespace kalviro
