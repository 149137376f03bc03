#include "solver/driver/number_format.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace tessola {

namespace {

// Correctly rounded digits from the exact binary value, by the library.
void exact_significand(double magnitude, int digits, char* sig, int& exponent) {
  char buf[48];
  const auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, digits - 1);
  const char* e = static_cast<const char*>(std::memchr(buf, 'e', static_cast<std::size_t>(res.ptr - buf)));
  std::from_chars(e + (e[1] == '+' ? 2 : 1), res.ptr, exponent);
  sig[0] = buf[0];
  std::memcpy(sig + 1, buf + 2, static_cast<std::size_t>(digits - 1));
}

// Powers of ten 10^k, k = -300..300, each the double nearest to it.
struct PowersOfTen {
  static constexpr int low = -300, high = 300;
  double value[high - low + 1];
  PowersOfTen() {
    char text[16];
    for (int k = low; k <= high; ++k) {
      std::snprintf(text, sizeof text, "1e%d", k);
      value[k - low] = std::strtod(text, nullptr);
    }
  }
};

// The same digits by scaling: s = value x 10^(digits-1-exponent) lies in [10^(digits-1),
// 10^digits) and carries a relative error of at most three roundings (below 4e-16), so its
// absolute error stays below 1e-7 for up to 8 digits. The rounding of s to an integer is then
// the correct one unless s lies within 1e-6 of a tie; those rare values (and zero and
// subnormal values) take the exact route.
bool fast_significand(double magnitude, int digits, char* sig, int& exponent) {
  if (!(magnitude >= std::numeric_limits<double>::min()) || digits > 8) return false;
  static const PowersOfTen pow10;
  long long low_bound = 1;
  for (int k = 1; k < digits; ++k) low_bound *= 10;
  const long long high_bound = low_bound * 10;
  // floor(log2 value) from the exponent bits, then floor of its product with log10(2):
  // the decimal exponent or one less.
  const int binary = static_cast<int>((std::bit_cast<unsigned long long>(magnitude) >> 52) & 0x7ff) - 1023;
  int e10 = (binary * 78913) >> 18;
  double scaled = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int k = digits - 1 - e10;
    if (k > PowersOfTen::high) {
      scaled = (magnitude * pow10.value[200 - PowersOfTen::low]) * pow10.value[k - 200 - PowersOfTen::low];
    } else {
      scaled = magnitude * pow10.value[k - PowersOfTen::low];
    }
    if (scaled >= static_cast<double>(high_bound)) {
      ++e10;
    } else if (scaled < static_cast<double>(low_bound)) {
      --e10;
    } else {
      break;
    }
  }
  if (scaled < static_cast<double>(low_bound) || scaled >= static_cast<double>(high_bound)) return false;
  long long n = static_cast<long long>(scaled);
  const double fraction = scaled - static_cast<double>(n);
  if (fraction > 0.499999 && fraction < 0.500001) return false;
  if (fraction > 0.5) ++n;
  if (n == high_bound) {
    n = low_bound;
    ++e10;
  }
  for (int k = digits - 1; k >= 0; --k) {
    sig[k] = static_cast<char>('0' + n % 10);
    n /= 10;
  }
  exponent = e10;
  return true;
}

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

  // The significant digits, correctly rounded to `digits`, and the decimal exponent of the
  // first one: d.ddd x 10^exponent.
  char sig[24];
  int exponent = 0;
  if (!fast_significand(magnitude, digits, sig, exponent)) exact_significand(magnitude, digits, sig, exponent);
  if (magnitude != 0) exponent += 1;  // 0.dddddddd x 10^(exponent)

  char* o = out;
  *o++ = negative ? '-' : '0';
  *o++ = '.';
  std::memcpy(o, sig, static_cast<std::size_t>(digits));
  o += digits;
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
