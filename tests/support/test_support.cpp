#include "support/test_support.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tessola::testing {

RunDirectory::RunDirectory() {
  char pattern[] = "/tmp/tessola-test-XXXXXX";
  const char* made = ::mkdtemp(pattern);
  if (made == nullptr) throw std::runtime_error("cannot create a temporary directory");
  root_ = made;
  std::filesystem::create_directory(root_ + "/run");
  std::filesystem::create_directory(root_ + "/data1");
  std::filesystem::create_directory(root_ + "/data2");
  previous_cwd_ = std::filesystem::current_path().string();
  std::filesystem::current_path(root_ + "/run");
}

RunDirectory::~RunDirectory() {
  std::error_code ignored;
  std::filesystem::current_path(previous_cwd_, ignored);
  std::filesystem::remove_all(root_, ignored);
}

std::string RunDirectory::data(const std::string& which, const std::string& name) const {
  return root_ + "/data" + which + "/" + name;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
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
