// The date and time banner and the wall clock of the run loop.
#pragma once

#include <ctime>
#include <string>

namespace tessola {

// Writes the banner: an empty line, the date (day/month/year), the time of day
// (hh:mm:ss.sss) and an empty line.
void time_print();

// The two banner lines for a given local time and millisecond, as the banner writes them.
std::string banner_date_line(const std::tm& local);
std::string banner_time_line(const std::tm& local, int millisecond);

// The wall clock in seconds since 1 January 1970 (UTC), with fractions: 100-nanosecond ticks
// of the system time divided by 10^7. Only differences of two readings mean anything.
void time_elapsed(double& seconds);

}  // namespace tessola
