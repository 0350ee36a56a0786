#pragma once
// A throw-away public key infrastructure for the TLS tests, made with OpenSSL in a temporary
// folder: a CA, and certificates it signs for chosen names and validity, each as PEM files
// (the key files readable by their owner only).

#include <string>
#include <vector>

namespace test_support {

struct CertificateFiles {
  std::string cert;
  std::string key;
};

class TestPki {
 public:
  // Makes the folder and a CA named name.
  explicit TestPki(const std::string& name = "CA de teste");
  ~TestPki();
  TestPki(const TestPki&) = delete;
  TestPki& operator=(const TestPki&) = delete;

  const std::string& CaFile() const { return caFile_; }
  // A certificate for the subject alternative names (such as "DNS:localhost", "IP:127.0.0.1"),
  // valid from validFromDays to validToDays around now (negative: in the past).
  CertificateFiles Issue(const std::string& file, const std::vector<std::string>& names,
                         int validFromDays = -1, int validToDays = 30);

 private:
  struct Keys;
  std::string folder_;
  std::string caFile_;
  Keys* keys_;
};

}  // namespace test_support
