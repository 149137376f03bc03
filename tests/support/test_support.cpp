/*
 * Cuts a text into lines in one forward scan from newline to newline.
 */
#include "support/test_support.hpp"

namespace tessola::testing {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Ends without an extra empty line after a final newline: "a\n" gives one line, "a\n\nb" three.
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace tessola::testing
