/*
 * Takes elapsed times and the time of day from the system clock, cut to whole ticks or
 * milliseconds.
 */
#include "solver/support/clock.hpp"

#include <chrono>

namespace tessola {

double wall_clock_seconds() {
  using ticks = std::chrono::duration<long long, std::ratio<1, 10000000>>;
  const auto count = std::chrono::duration_cast<ticks>(std::chrono::system_clock::now().time_since_epoch()).count();
  return static_cast<double>(count) / 1.0e7;
}

void local_time_now(std::tm& local, int& millisecond) {
  // One reading gives both the second and its milliseconds; two readings could fall on either side
  // of a second's end.
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  local = std::tm{};
  localtime_r(&seconds, &local);
  millisecond = static_cast<int>(ms);
}

}  // namespace tessola
