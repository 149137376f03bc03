// The clock of the particle solver: the wall clock for elapsed times and the local date and time
// of day for the banner.
#pragma once

#include <ctime>

namespace tessola {

// Seconds since 1 January 1970 (UTC), with fractions: 100-nanosecond ticks of the system time
// divided by 10^7. Only differences of two readings mean anything.
double wall_clock_seconds();

// The local date and time of day now, and the millisecond within the second.
void local_time_now(std::tm& local, int& millisecond);

}  // namespace tessola
