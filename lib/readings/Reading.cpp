#include "Reading.h"

// Both edges belong to the band: a limit is the last frequency still accepted.
bool Limits::passes(const Reading& reading) const {
  if (!any()) {
    return true;
  }
  if (!reading.frequencyHertz) {
    return false;
  }
  const double hertz = *reading.frequencyHertz;
  return (!minimumHertz || hertz >= *minimumHertz) && (!maximumHertz || hertz <= *maximumHertz);
}
