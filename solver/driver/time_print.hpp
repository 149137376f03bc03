// The date and time banner and the elapsed-time reading of the run loop.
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

// Sets `seconds` to the wall clock (wall_clock_seconds, clock.hpp): only differences of two
// readings mean anything.
void time_elapsed(double& seconds);

}  // namespace tessola
