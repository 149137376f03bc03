#include "riemann/whole_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "riemann/program_error.hpp"

namespace riemann {

namespace {

[[noreturn]] void fail(const std::string& shown, int error) {
  throw ProgramError("Cannot write file " + shown + ": " + std::strerror(error));
}

}  // namespace

WholeFiles::~WholeFiles() {
  for (const Pending& p : pending_) ::unlink(p.temp.c_str());
}

void WholeFiles::prepare(const std::string& path, const std::string& shown, std::string_view content) {
  const auto slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string name = dir + "." + base + ".XXXXXX";

  const int fd = ::mkstemp(name.data());
  if (fd < 0) fail(shown, errno);

  const char* data = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      ::unlink(name.c_str());
      fail(shown, error);
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  // An ordinary text file: readable by everyone, as a file created by the program would be.
  ::fchmod(fd, 0644);
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(name.c_str());
    fail(shown, error);
  }
  pending_.push_back({name, path, shown});
}

void WholeFiles::commit() {
  // A target that is a directory cannot be replaced: find it before any file is put in place,
  // so that the set is not left half replaced.
  for (const Pending& p : pending_) {
    struct stat info {};
    if (::stat(p.path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) fail(p.shown, EISDIR);
  }
  while (!pending_.empty()) {
    const Pending p = pending_.front();
    if (::rename(p.temp.c_str(), p.path.c_str()) != 0) fail(p.shown, errno);
    pending_.erase(pending_.begin());
  }
}

void write_whole_file(const std::string& path, const std::string& shown, std::string_view content) {
  WholeFiles files;
  files.prepare(path, shown, content);
  files.commit();
}

}  // namespace riemann
