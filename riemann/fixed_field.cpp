#include "riemann/fixed_field.hpp"

#include <charconv>
#include <cmath>

namespace riemann {

bool append_fixed(std::string& out, float value, int width, int decimals) {
  // The longest float in fixed notation has 39 integer digits; with a sign, the point and the
  // decimals it fits the buffer for any sensible number of decimals.
  char buffer[128];
  if (std::isfinite(value)) {
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec == std::errc()) {
      const int length = static_cast<int>(result.ptr - buffer);
      if (length <= width) {
        out.append(static_cast<std::size_t>(width - length), ' ');
        out.append(buffer, static_cast<std::size_t>(length));
        return true;
      }
    }
  }
  out.append(static_cast<std::size_t>(width), '*');
  return false;
}

std::string fixed_field(float value, int width, int decimals) {
  std::string text;
  append_fixed(text, value, width, decimals);
  return text;
}

int append_result_values(std::string& out, const float* values, int count) {
  int unfit = -1;
  for (int k = 0; k < count; ++k) {
    if (!append_fixed(out, values[k], result_field_width, result_field_decimals) && unfit < 0) unfit = k;
    out += "  ";
    if ((k + 1) % result_values_per_line == 0 || k + 1 == count) out += '\n';
  }
  return unfit;
}

}  // namespace riemann
