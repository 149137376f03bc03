#include "solver/driver/conservation.hpp"

#include <charconv>

namespace tessola {

namespace {

// The widest row: a step of 11 characters and up to ten numbers of at most 24 characters
// (-1.2345678901234567e-308), each after a comma, and the line end.
std::size_t widest_row(int dim) { return 12 + static_cast<std::size_t>(7 + dim) * 25 + 1; }

void append_number(std::string& text, double value) {
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  text.append(buf, res.ptr);
}

}  // namespace

ConservationLog::ConservationLog(int capacity_rows, int dim)
    : text(conservation_header(dim)), capacity(capacity_rows > 0 ? capacity_rows : 0) {
  text.reserve(text.size() + static_cast<std::size_t>(capacity) * widest_row(dim));
}

std::string conservation_header(int dim) {
  std::string header = "step,time,mass,kinetic_energy,internal_energy,total_energy";
  const char* axis[] = {"x", "y", "z"};
  for (int d = 1; d <= dim; ++d) header += std::string(",momentum_") + axis[d - 1];
  header += ",relative_energy_change,wall_seconds_per_step\n";
  return header;
}

std::string conservation_row(int step, double time, double mass, double kinetic, double internal,
                             const double* momentum, int dim, double relative_energy_change,
                             double seconds_per_step) {
  std::string row;
  char buf[16];
  const auto res = std::to_chars(buf, buf + sizeof buf, step);
  row.append(buf, res.ptr);
  for (double v : {time, mass, kinetic, internal, kinetic + internal}) {
    row += ',';
    append_number(row, v);
  }
  for (int d = 0; d < dim; ++d) {
    row += ',';
    append_number(row, momentum[d]);
  }
  row += ',';
  append_number(row, relative_energy_change);
  row += ',';
  if (seconds_per_step >= 0) append_number(row, seconds_per_step);
  row += '\n';
  return row;
}

void append_conservation_row(ConservationLog& log, const std::string& row) {
  if (log.capacity < 1) return;
  if (log.rows == log.capacity) {
    // Drop the oldest row after the initial one (the capacity is at least 2): the initial row
    // follows the header's line end.
    const std::size_t initial = log.text.find('\n') + 1;
    const std::size_t second = log.text.find('\n', initial) + 1;
    const std::size_t third = log.text.find('\n', second) + 1;
    log.text.erase(second, third - second);
    --log.rows;
    ++log.dropped;
  }
  log.text += row;
  ++log.rows;
}

void resume_conservation_clock(ConservationLog& log) { log.clock_mark = wall_clock_seconds(); }

}  // namespace tessola
