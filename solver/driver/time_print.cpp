/*
 * Formats a local time as the two banner lines, writes them to the console between empty lines,
 * and passes on wall clock readings.
 */
#include "solver/driver/time_print.hpp"

#include <cstdio>

#include "solver/support/clock.hpp"
#include "solver/support/console.hpp"

namespace tessola {

std::string banner_date_line(const std::tm& local) {
  char buf[64];
  // tm counts months from 0 and years from 1900: tm_mon 11 and tm_year 100 print as 12/2000.
  std::snprintf(buf, sizeof buf, "                  Date = %02d/%02d/%04d", local.tm_mday, local.tm_mon + 1,
                local.tm_year + 1900);
  return buf;
}

std::string banner_time_line(const std::tm& local, int millisecond) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "                  Time = %02d:%02d:%02d.%03d", local.tm_hour, local.tm_min,
                local.tm_sec, millisecond);
  return buf;
}

void time_print() {
  std::tm local{};
  int millisecond = 0;
  // One reading serves both lines, so date and time agree even at midnight.
  local_time_now(local, millisecond);
  console::line("");
  console::line(banner_date_line(local));
  console::line(banner_time_line(local, millisecond));
  console::line("");
}

void time_elapsed(double& seconds) { seconds = wall_clock_seconds(); }

}  // namespace tessola
