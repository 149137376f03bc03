#include "solver/support/file_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "solver/support/fatal.hpp"

namespace tessola {

namespace {

[[noreturn]] void fail(const std::string& what, const std::string& path, int error, const char* hint = "") {
  fatal(" >>> ERROR <<< : cannot " + what + " file " + path + ": " + std::strerror(error) + hint);
}

}  // namespace

void write_file(const std::string& path, std::string_view content) {
  const auto slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temp = dir + "." + base + ".XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');

  const int fd = ::mkstemp(name.data());
  if (fd < 0) fail("create", path, errno);
  temp.assign(name.data());

  const char* data = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      fail("write", path, error, " (is the disk full?)");
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  ::fchmod(fd, 0644);
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    fail("write", path, error, " (is the disk full?)");
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    fail("replace", path, error);
  }
}

}  // namespace tessola
