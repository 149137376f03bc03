#include "solver/support/number_format.hpp"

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

// Two decimal digits of 0..99.
constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

constexpr unsigned power_of_ten(int k) { return k == 0 ? 1u : 10u * power_of_ten(k - 1); }

// The same digits by scaling: s = value x 10^(Digits-1-exponent) lies in [10^(Digits-1),
// 10^Digits) and carries a relative error of at most three roundings (below 4e-16), so its
// absolute error stays below 1e-7 for up to 8 digits. The rounding of s to an integer is then
// the correct one unless s lies within 1e-6 of a tie; those rare values (and subnormal
// values) take the exact route.
template <int Digits>
bool fast_significand(double magnitude, char* sig, int& exponent) {
  static_assert(Digits >= 2 && Digits <= 8 && Digits % 2 == 0);
  if (!(magnitude >= std::numeric_limits<double>::min())) return false;
  static const PowersOfTen pow10;
  constexpr double low_bound = power_of_ten(Digits - 1);
  constexpr double high_bound = power_of_ten(Digits);
  // floor(log2 value) from the exponent bits, then floor of its product with log10(2): the
  // decimal exponent or one less.
  const int binary = static_cast<int>((std::bit_cast<unsigned long long>(magnitude) >> 52) & 0x7ff) - 1023;
  int e10 = (binary * 78913) >> 18;
  auto scale = [&](int k) {
    // Beyond the table (values near the ends of the double range) in two factors.
    if (k > PowersOfTen::high) {
      return (magnitude * pow10.value[200 - PowersOfTen::low]) * pow10.value[k - 200 - PowersOfTen::low];
    }
    if (k < PowersOfTen::low) {
      return (magnitude * pow10.value[-200 - PowersOfTen::low]) * pow10.value[k + 200 - PowersOfTen::low];
    }
    return magnitude * pow10.value[k - PowersOfTen::low];
  };
  double scaled = scale(Digits - 1 - e10);
  if (scaled >= high_bound) {
    ++e10;
    scaled = scale(Digits - 1 - e10);
  }
  if (!(scaled >= low_bound && scaled < high_bound)) return false;
  unsigned n = static_cast<unsigned>(scaled);
  const double fraction = scaled - static_cast<double>(n);
  if (fraction > 0.499999 && fraction < 0.500001) return false;
  if (fraction > 0.5) ++n;
  if (n == power_of_ten(Digits)) {  // 9.99..95 rounds up into the next decade
    n = power_of_ten(Digits - 1);
    ++e10;
  }
  for (int k = Digits - 2; k >= 0; k -= 2) {
    std::memcpy(sig + k, digit_pairs + 2 * (n % 100), 2);
    n /= 100;
  }
  exponent = e10;
  return true;
}

// Scientific field with `Digits` digits after the point, width Digits + 6.
template <int Digits>
void put_scientific(char* out, double value) {
  constexpr int width = Digits + 6;
  if (!std::isfinite(value)) {
    const char* word = std::isnan(value) ? "NaN" : (value < 0 ? "-Infinity" : "Infinity");
    const int len = static_cast<int>(std::strlen(word));
    std::memset(out, ' ', static_cast<std::size_t>(width - len));
    std::memcpy(out + width - len, word, static_cast<std::size_t>(len));
    return;
  }
  const bool negative = value < 0;  // -0.0 is written as 0
  const double magnitude = negative ? -value : value;

  // The significant digits, correctly rounded, and the decimal exponent of the first one:
  // d.ddd x 10^exponent.
  char sig[24];
  int exponent = 0;
  if (magnitude == 0) {
    std::memset(sig, '0', Digits);
  } else if (fast_significand<Digits>(magnitude, sig, exponent)) {
    exponent += 1;  // 0.dddddddd x 10^(exponent)
  } else {
    exact_significand(magnitude, Digits, sig, exponent);
    exponent += 1;
  }

  char* o = out;
  *o++ = negative ? '-' : '0';
  *o++ = '.';
  std::memcpy(o, sig, Digits);
  o += Digits;
  const int a = exponent < 0 ? -exponent : exponent;
  if (a <= 99) {
    *o++ = 'E';
    *o++ = exponent < 0 ? '-' : '+';
    std::memcpy(o, digit_pairs + 2 * a, 2);
  } else {
    *o++ = exponent < 0 ? '-' : '+';
    *o++ = static_cast<char>('0' + a / 100);
    std::memcpy(o, digit_pairs + 2 * (a % 100), 2);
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

void put_real14(char* out, double value) { put_scientific<8>(out, value); }
void put_real12(char* out, double value) { put_scientific<6>(out, value); }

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
