#include "solver/driver/time_print.hpp"

#include <chrono>
#include <cstdio>

#include "solver/driver/console.hpp"

namespace tessola {

std::string banner_date_line(const std::tm& local) {
  char buf[64];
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
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  console::line("");
  console::line(banner_date_line(local));
  console::line(banner_time_line(local, static_cast<int>(ms)));
  console::line("");
}

void time_elapsed(double& seconds) {
  using ticks = std::chrono::duration<long long, std::ratio<1, 10000000>>;
  const auto count = std::chrono::duration_cast<ticks>(std::chrono::system_clock::now().time_since_epoch()).count();
  seconds = static_cast<double>(count) / 1.0e7;
}

}  // namespace tessola
