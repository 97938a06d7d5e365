#include "library/tune_length.h"

#include "library/catalogue.h"

namespace wavemoor::library {

double tuneLength(const QString& path, int subtune) {
  // The catalogue knows one playing time per file: that of its first subtune.
  if (subtune <= 1) return durationForFile(path);
  return kDefaultLength;
}

}  // namespace wavemoor::library
