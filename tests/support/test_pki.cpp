/*
 * Creates a throw-away CA and server certificates with OpenSSL in a temporary folder. The
 * constructor makes the folder and a self-signed P-256 CA valid from a day ago for a year, and
 * writes ca.pem. Issue then makes a fresh key per certificate, signs it with the CA key held in
 * Keys and writes the certificate and key files. The destructor frees the CA objects and deletes
 * the folder with every issued file.
 */
#include "support/test_pki.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace test_support {

struct TestPki::Keys {
  EVP_PKEY* caKey = nullptr;
  X509* caCert = nullptr;
  // Next serial to hand out: the CA takes 1, the first issued certificate 2, and so on.
  long serial = 1;
};

namespace {

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test PKI: ") + what);
}

EVP_PKEY* NewKey() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  Check(key != nullptr, "key");
  return key;
}

void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The issuer and subject in the context are what let "hash" and "keyid" values be derived from
  // the subject's and issuer's keys.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  Check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

X509* NewCert(EVP_PKEY* key, const std::string& commonName, long serial, int fromDays, int toDays) {
  X509* cert = X509_new();
  // The version field is zero-based, so 2 means an X.509 v3 certificate, the version that carries
  // extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  // Offsets are days from now times 86400 seconds; the defaults -1 and 30 give a window from
  // yesterday to thirty days ahead.
  X509_gmtime_adj(X509_getm_notBefore(cert), static_cast<long>(fromDays) * 86400);
  X509_gmtime_adj(X509_getm_notAfter(cert), static_cast<long>(toDays) * 86400);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
  return cert;
}

void WritePem(const std::string& path, X509* cert) {
  FILE* f = std::fopen(path.c_str(), "w");
  Check(f != nullptr && PEM_write_X509(f, cert) == 1, "write certificate");
  std::fclose(f);
}

void WriteKey(const std::string& path, EVP_PKEY* key) {
  FILE* f = std::fopen(path.c_str(), "w");
  Check(f != nullptr, "write key");
  ::chmod(path.c_str(), 0600);
  Check(PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "write key");
  std::fclose(f);
}

}  // namespace

TestPki::TestPki(const std::string& name) : keys_(new Keys) {
  char pattern[] = "/tmp/rentab-pki-XXXXXX";
  Check(::mkdtemp(pattern) != nullptr, "folder");
  folder_ = pattern;
  keys_->caKey = NewKey();
  keys_->caCert = NewCert(keys_->caKey, name, keys_->serial++, -1, 365);
  X509_set_issuer_name(keys_->caCert, X509_get_subject_name(keys_->caCert));
  AddExtension(keys_->caCert, keys_->caCert, NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(keys_->caCert, keys_->caCert, NID_key_usage, "critical,keyCertSign,cRLSign");
  AddExtension(keys_->caCert, keys_->caCert, NID_subject_key_identifier, "hash");
  Check(X509_sign(keys_->caCert, keys_->caKey, EVP_sha256()) > 0, "sign CA");
  caFile_ = folder_ + "/ca.pem";
  WritePem(caFile_, keys_->caCert);
}

TestPki::~TestPki() {
  X509_free(keys_->caCert);
  EVP_PKEY_free(keys_->caKey);
  delete keys_;
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

CertificateFiles TestPki::Issue(const std::string& file, const std::vector<std::string>& names,
                                int validFromDays, int validToDays) {
  EVP_PKEY* key = NewKey();
  X509* cert = NewCert(key, "servidor", keys_->serial++, validFromDays, validToDays);
  X509_set_issuer_name(cert, X509_get_subject_name(keys_->caCert));
  std::string san;
  for (const auto& n : names) san += (san.empty() ? "" : ",") + n;
  if (!san.empty()) AddExtension(cert, keys_->caCert, NID_subject_alt_name, san);
  AddExtension(cert, keys_->caCert, NID_ext_key_usage, "serverAuth");
  // Reads the CA's subject key identifier, which the constructor added before signing the CA.
  AddExtension(cert, keys_->caCert, NID_authority_key_identifier, "keyid");
  Check(X509_sign(cert, keys_->caKey, EVP_sha256()) > 0, "sign");
  CertificateFiles files{folder_ + "/" + file + ".pem", folder_ + "/" + file + ".key"};
  WritePem(files.cert, cert);
  WriteKey(files.key, key);
  X509_free(cert);
  EVP_PKEY_free(key);
  return files;
}

}  // namespace test_support
