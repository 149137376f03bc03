// Writing a file whole: the content goes to a temporary file in the same directory, which is
// checked on close and then renamed over the old file. A failed write (a missing directory, a
// full disk) stops the program with a message naming the file, and leaves the old file as it
// was: never a half-written file.
#pragma once

#include <string>
#include <string_view>

namespace tessola {

void write_file(const std::string& path, std::string_view content);

}  // namespace tessola
