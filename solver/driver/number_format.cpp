#include "solver/driver/number_format.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

namespace tessola {

namespace {

// Scientific field with `digits` digits after the point, width digits + 6.
void put_scientific(char* out, double value, int digits) {
  const int width = digits + 6;
  if (!std::isfinite(value)) {
    const char* word = std::isnan(value) ? "NaN" : (value < 0 ? "-Infinity" : "Infinity");
    const int len = static_cast<int>(std::strlen(word));
    std::memset(out, ' ', static_cast<std::size_t>(width - len));
    std::memcpy(out + width - len, word, static_cast<std::size_t>(len));
    return;
  }
  const bool negative = value < 0;  // -0.0 is written as 0
  const double magnitude = negative ? -value : (value == 0 ? 0.0 : value);

  // d.ddddddde+XX: the first digit and `digits - 1` more, correctly rounded; a carry
  // (0.999999999 -> 1.0000000e+00) is already in the exponent.
  char buf[48];
  const auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, digits - 1);
  char* e = static_cast<char*>(std::memchr(buf, 'e', static_cast<std::size_t>(res.ptr - buf)));
  int exponent = 0;
  std::from_chars(e + (e[1] == '+' ? 2 : 1), res.ptr, exponent);
  if (magnitude != 0) exponent += 1;  // 0.dddddddd x 10^(exponent)

  char* o = out;
  *o++ = negative ? '-' : '0';
  *o++ = '.';
  *o++ = buf[0];
  std::memcpy(o, buf + 2, static_cast<std::size_t>(digits - 1));
  o += digits - 1;
  const int a = exponent < 0 ? -exponent : exponent;
  if (a <= 99) {
    *o++ = 'E';
    *o++ = exponent < 0 ? '-' : '+';
    *o++ = static_cast<char>('0' + a / 10);
    *o++ = static_cast<char>('0' + a % 10);
  } else {
    *o++ = exponent < 0 ? '-' : '+';
    *o++ = static_cast<char>('0' + a / 100);
    *o++ = static_cast<char>('0' + a / 10 % 10);
    *o++ = static_cast<char>('0' + a % 10);
  }
}

// Makes sure that shortest real text shows a decimal point: 10 -> 10.0, 1e-05 -> 1.0e-05.
void append_with_point(std::string& text, const char* first, const char* last) {
  const char* e = first;
  bool has_point = false, is_word = false;
  for (const char* c = first; c != last; ++c) {
    if (*c == '.') has_point = true;
    if (*c == 'n' || *c == 'i') is_word = true;  // nan, inf
  }
  if (has_point || is_word) {
    text.append(first, last);
    return;
  }
  e = static_cast<const char*>(std::memchr(first, 'e', static_cast<std::size_t>(last - first)));
  if (e == nullptr) e = last;
  text.append(first, e);
  text += ".0";
  text.append(e, last);
}

template <class Real>
void append_real(std::string& text, Real value) {
  if (!text.empty() && text.back() != ' ') text += ' ';
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  append_with_point(text, buf, res.ptr);
}

}  // namespace

void put_real14(char* out, double value) { put_scientific(out, value, 8); }
void put_real12(char* out, double value) { put_scientific(out, value, 6); }

bool put_int(char* out, int width, long long value) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  const int len = static_cast<int>(res.ptr - buf);
  if (len > width) {
    std::memset(out, '*', static_cast<std::size_t>(width));
    return false;
  }
  std::memset(out, ' ', static_cast<std::size_t>(width - len));
  std::memcpy(out + width - len, buf, static_cast<std::size_t>(len));
  return true;
}

std::string real14(double value) {
  std::string s(14, ' ');
  put_real14(s.data(), value);
  return s;
}

std::string real12(double value) {
  std::string s(12, ' ');
  put_real12(s.data(), value);
  return s;
}

void append_free(std::string& text, long long value) {
  if (!text.empty() && text.back() != ' ') text += ' ';
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  text.append(buf, res.ptr);
}

void append_free(std::string& text, double value) { append_real(text, value); }
void append_free(std::string& text, float value) { append_real(text, value); }

}  // namespace tessola
