#pragma once
// Certificates made for a test: a certificate authority and a server certificate it
// signed for 127.0.0.1 and "localhost", and a self-signed one, as PEM files in a folder.

#include <filesystem>
#include <string>

namespace torva::testing {

struct TestCertificates {
  std::string ca_file;           // the authority's certificate
  std::string server_cert_file;  // signed by the authority: IP 127.0.0.1, DNS localhost
  std::string server_key_file;
  std::string self_signed_cert_file;  // the same names, signed by its own key
  std::string self_signed_key_file;
};

// Writes the files into `dir` (which must exist). Throws on failure.
TestCertificates MakeTestCertificates(const std::filesystem::path& dir);

}  // namespace torva::testing
