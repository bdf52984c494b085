/*
 * Makes a uniquely named directory under the system temp directory with mkdtemp and deletes it
 * recursively on destruction. Write and Read handle whole files in binary mode relative to that
 * directory.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace torva::testing {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "torva-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so it is given the writable buffer of tmpl.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a removal failure from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

void TempDir::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string TempDir::Read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace torva::testing
