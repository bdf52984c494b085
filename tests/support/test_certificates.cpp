/*
 * Builds three P-256 keys and certificates with OpenSSL and writes them as PEM files: an
 * authority, a server certificate it signs, and a self-signed certificate. Keys and certificates
 * live in unique_ptrs with OpenSSL free functions, so they are released when a later step throws.
 * NewCert fills in validity, key and names first, then adds extensions through AddExtension, and
 * signs last, because signing covers everything set before it.
 */
#include "support/test_certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace torva::testing {

namespace {

struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
  void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

Key NewKey() {
  // A null result from EVP_EC_gen becomes an exception.
  Key key(EVP_EC_gen("P-256"));
  if (!key) throw std::runtime_error("key generation failed");
  return key;
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The context names the issuer and the subject, so that extensions which refer to the issuer can
  // be built. No configuration database is used.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) throw std::runtime_error("extension failed");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A certificate for `key` named `common_name`, signed by `issuer_key` (issuer null: by itself).
Cert NewCert(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key, bool authority, long serial) {
  Cert cert(X509_new());
  // Version value 2 means X.509 v3, which the extensions below require.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // The certificate is valid from one hour ago for seven days, so a small clock difference does
  // not make it not yet valid.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  // With no issuer the certificate signs itself, so its issuer name is the subject name set just
  // above.
  X509* signer = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  if (authority) {
    // The authority is a critical CA:TRUE with keyCertSign, which lets it serve as the issuer of
    // the server certificate.
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExtension(cert.get(), signer, NID_basic_constraints, "CA:FALSE");
    AddExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
  }
  // The certificate is signed with the issuer's key when one is given, otherwise with its own key,
  // using a SHA-256 digest.
  if (!X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256())) throw std::runtime_error("sign failed");
  return cert;
}

void WriteCert(const std::filesystem::path& path, X509* cert) {
  FILE* f = std::fopen(path.c_str(), "w");
  // A failed open or a failed write throws, with the path in the message.
  if (!f || !PEM_write_X509(f, cert)) throw std::runtime_error("cannot write " + path.string());
  std::fclose(f);
}

void WriteKey(const std::filesystem::path& path, EVP_PKEY* key) {
  FILE* f = std::fopen(path.c_str(), "w");
  // The key is written without a cipher or passphrase, so it loads without a password.
  if (!f || !PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr))
    throw std::runtime_error("cannot write " + path.string());
  std::fclose(f);
}

}  // namespace

TestCertificates MakeTestCertificates(const std::filesystem::path& dir) {
  TestCertificates out;
  Key ca_key = NewKey();
  // Serial numbers 1, 2 and 3 keep the three certificates distinct.
  Cert ca = NewCert(ca_key.get(), "Torva Test Authority", nullptr, nullptr, true, 1);
  Key server_key = NewKey();
  Cert server = NewCert(server_key.get(), "localhost", ca.get(), ca_key.get(), false, 2);
  Key self_key = NewKey();
  // This certificate has the server's names but is not signed by the authority, so verifying it
  // against ca.pem fails.
  Cert self = NewCert(self_key.get(), "localhost", nullptr, nullptr, false, 3);
  out.ca_file = (dir / "ca.pem").string();
  out.server_cert_file = (dir / "server.pem").string();
  out.server_key_file = (dir / "server.key").string();
  out.self_signed_cert_file = (dir / "self.pem").string();
  out.self_signed_key_file = (dir / "self.key").string();
  WriteCert(out.ca_file, ca.get());
  WriteCert(out.server_cert_file, server.get());
  WriteKey(out.server_key_file, server_key.get());
  WriteCert(out.self_signed_cert_file, self.get());
  WriteKey(out.self_signed_key_file, self_key.get());
  return out;
}

}  // namespace torva::testing
