#pragma once

// "Now" for the records: the initial dates of new records and the stamps their operations
// write. The program points it at its clock; tests at a fake one.

#include "base/clock.hpp"
#include "base/date.hpp"

namespace rizi::model {

[[nodiscard]] Date modelNow();
// nullptr returns to the system's wall clock.
void setModelClock(const Clock* clock);

}  // namespace rizi::model
