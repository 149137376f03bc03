// The console of the particle solver: every prompt, status line and message goes through here
// to standard output. Tests redirect it into a string with ConsoleCapture.
//
// Free-format lines (Line) begin with one blank; a text that already begins with a blank
// provides it. Texts are written as they stand; each number follows its text after one blank
// (none when the text ends in a blank): Line() << "**** Particle:" << 330 gives
// " **** Particle: 330".
#pragma once

#include <string>
#include <string_view>

namespace tessola {

namespace console {
// Appends text to the console as it stands (the caller supplies the line ends).
void write(std::string_view text);
// Writes one line: the text and a line end.
void line(std::string_view text);
// Hands everything written so far to the operating system (before a read of the console and
// before the program stops).
void flush();
// At the end of the program: hands the rest of the console output to the operating system and
// closes standard output. Returns `status`, or 1 in place of 0 when console output was lost (a
// full disk, /dev/full), which is then reported on standard error.
int finish(int status);
}  // namespace console

// One free-format line.
class Line {
 public:
  Line() : text_(" ") {}
  Line& operator<<(std::string_view text);
  Line& operator<<(const char* text) { return *this << std::string_view(text); }
  Line& operator<<(int value);
  Line& operator<<(long long value);
  Line& operator<<(double value);
  Line& operator<<(float value);
  const std::string& str() const { return text_; }

 private:
  std::string text_;
};

// Writes a free-format line to the console.
inline void print(const Line& line) { console::line(line.str()); }

// While an object of this type exists, console output goes into its string instead of
// standard output.
class ConsoleCapture {
 public:
  ConsoleCapture();
  ~ConsoleCapture();
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;
  const std::string& text() const { return text_; }
  void clear() { text_.clear(); }

 private:
  std::string text_;
  std::string* previous_;
};

}  // namespace tessola
