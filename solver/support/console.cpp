#include "solver/support/console.hpp"

#include <cstdio>

#include "solver/support/number_format.hpp"

namespace tessola {

namespace {
std::string* capture_target = nullptr;
}

namespace console {

void write(std::string_view text) {
  if (capture_target != nullptr) {
    capture_target->append(text);
  } else {
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
}

void line(std::string_view text) {
  write(text);
  write("\n");
}

void flush() {
  if (capture_target == nullptr) std::fflush(stdout);
}

}  // namespace console

Line& Line::operator<<(std::string_view text) {
  if (text_ == " " && !text.empty() && text.front() == ' ') text_.clear();
  text_.append(text);
  return *this;
}

Line& Line::operator<<(int value) { return *this << static_cast<long long>(value); }

Line& Line::operator<<(long long value) {
  append_free(text_, value);
  return *this;
}

Line& Line::operator<<(double value) {
  append_free(text_, value);
  return *this;
}

Line& Line::operator<<(float value) {
  append_free(text_, value);
  return *this;
}

ConsoleCapture::ConsoleCapture() : previous_(capture_target) { capture_target = &text_; }
ConsoleCapture::~ConsoleCapture() { capture_target = previous_; }

}  // namespace tessola
