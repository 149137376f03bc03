#include "solver/support/console.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "solver/support/number_format.hpp"

namespace tessola {

namespace {
std::string* capture_target = nullptr;
// The reason of the first failed write of standard output, kept for the report at the end
// (the C library may drop the output of a failed write, so that a later flush succeeds).
int first_write_error = 0;

void note_write_error() {
  if (first_write_error == 0) first_write_error = errno != 0 ? errno : EIO;
}
}  // namespace

namespace console {

void write(std::string_view text) {
  if (capture_target != nullptr) {
    capture_target->append(text);
  } else {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) note_write_error();
  }
}

void line(std::string_view text) {
  write(text);
  write("\n");
}

void flush() {
  if (capture_target == nullptr && std::fflush(stdout) != 0) note_write_error();
}

int finish(int status) {
  if (capture_target != nullptr) return status;
  // The first failure gives the reason. A write that failed earlier in the run leaves the
  // stream's error mark, even when this flush succeeds.
  if (std::fflush(stdout) != 0) note_write_error();
  bool lost = first_write_error != 0 || std::ferror(stdout) != 0;
  int error = first_write_error;
  // Closing the descriptor reports a write that the system deferred (on a network file system,
  // say). The stream stays open with nothing buffered, so the flush at exit writes nothing.
  if (::close(STDOUT_FILENO) != 0 && errno != EINTR && errno != EBADF && !lost) {
    lost = true;
    error = errno;
  }
  if (!lost) return status;
  std::fprintf(stderr, "tessola: cannot write standard output%s%s\n", error != 0 ? ": " : "",
               error != 0 ? std::strerror(error) : "");
  return status == 0 ? 1 : status;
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
