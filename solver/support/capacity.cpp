/*
 * Builds the wording of a capacity stop; counts get commas for the reader, while the build item
 * keeps plain digits.
 */
#include "solver/support/capacity.hpp"

#include <algorithm>
#include <cstdlib>

namespace tessola {

std::string grouped(long long count) {
  const std::string digits = std::to_string(count < 0 ? -count : count);
  std::string out = count < 0 ? "-" : "";
  for (std::size_t k = 0; k < digits.size(); ++k) {
    // A comma goes in when the digits still to come, this one included, are a multiple of three:
    // 1200001 has seven, so at k = 1 and k = 4.
    if (k > 0 && (digits.size() - k) % 3 == 0) out += ',';
    out += digits[k];
  }
  return out;
}

std::string capacity_lines(std::string_view finding, long long count, std::string_view noun, std::string_view member,
                           long long capacity) {
  // 250 found with capacity 100 suggests 500.
  const std::string item = std::string(member) + "=" + std::to_string(2 * std::max(capacity, count));
  return "\n    " + std::string(finding) + ": " + grouped(count) + " " + std::string(noun) + ", capacity " +
         std::string(member) + " = " + grouped(capacity) + "\n    raise it with the build item " + item +
         " (make PARAM=\"" + item + "\")";
}

}  // namespace tessola
