/*
 * Turns a password into a stored text of four $-separated parts (scheme, iteration count, hex
 * salt, hex PBKDF2-HMAC-SHA256 output) and checks a password against such a text. HashPassword
 * draws a fresh 16-byte salt on each call, so one password hashed twice gives two different texts.
 * VerifyPassword reads the count, salt and hash back from the stored text, derives again with them
 * and compares in constant time. With 16 salt bytes and 32 hash bytes, the last two parts are 32
 * and 64 hex digits long.
 */
#include "ped06900/password_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <charconv>
#include <vector>

#include "rtl/exceptions.h"

namespace ped06900 {
namespace {

constexpr const char* kScheme = "pbkdf2-sha256";
constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;
// A stored hash asking for more is refused rather than run: it would stall a worker.
constexpr int kMaxIterations = 10000000;

// Two lowercase hex digits per byte, high nibble first: 0xAB gives 'a' (0xAB >> 4 = 10), then 'b'
// (0xAB & 15 = 11).
std::string Hex(const std::vector<unsigned char>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char b : bytes) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

// Reverses Hex two digits at a time; std::from_chars also takes uppercase digits, and the pointer
// check refuses a pair it could not read whole.
bool FromHex(std::string_view text, std::vector<unsigned char>& bytes) {
  if (text.size() % 2 != 0) return false;
  bytes.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    const auto result = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
    if (result.ec != std::errc() || result.ptr != text.data() + i + 2) return false;
    bytes.push_back(static_cast<unsigned char>(value));
  }
  return true;
}

// length is taken from the caller, so verification can ask for exactly as many bytes as were
// stored.
std::vector<unsigned char> Derive(const std::string& password,
                                  const std::vector<unsigned char>& salt, int iterations,
                                  size_t length) {
  std::vector<unsigned char> out(length);
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                        static_cast<int>(salt.size()), iterations, EVP_sha256(),
                        static_cast<int>(out.size()), out.data()) != 1)
    throw rtl::Exception("Falha ao calcular o resumo da senha.");
  return out;
}

}  // namespace

std::string HashPassword(const std::string& password, int iterations) {
  std::vector<unsigned char> salt(kSaltBytes);
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
    throw rtl::Exception("Não foi possível obter bytes aleatórios para a senha.");
  return std::string(kScheme) + "$" + std::to_string(iterations) + "$" + Hex(salt) + "$" +
         Hex(Derive(password, salt, iterations, kHashBytes));
}

// A malformed stored text answers false instead of raising; only a PBKDF2 failure in Derive
// raises.
bool VerifyPassword(const std::string& password, const std::string& stored) {
  const std::string_view text = stored;
  const size_t a = text.find('$');
  // Each search starts after the previous '$', and a missing one carries npos forward, so c is
  // npos unless all three separators exist.
  const size_t b = a == std::string_view::npos ? a : text.find('$', a + 1);
  const size_t c = b == std::string_view::npos ? b : text.find('$', b + 1);
  if (c == std::string_view::npos || text.substr(0, a) != kScheme) return false;
  int iterations = 0;
  const std::string_view count = text.substr(a + 1, b - a - 1);
  const auto parsed = std::from_chars(count.data(), count.data() + count.size(), iterations);
  if (parsed.ec != std::errc() || parsed.ptr != count.data() + count.size() || iterations < 1 ||
      iterations > kMaxIterations)
    return false;
  std::vector<unsigned char> salt;
  std::vector<unsigned char> expected;
  // An empty stored hash would let a comparison of zero bytes succeed for every password.
  if (!FromHex(text.substr(b + 1, c - b - 1), salt) || !FromHex(text.substr(c + 1), expected) ||
      expected.empty())
    return false;
  const std::vector<unsigned char> actual = Derive(password, salt, iterations, expected.size());
  // CRYPTO_memcmp takes the same time wherever the bytes differ.
  return CRYPTO_memcmp(actual.data(), expected.data(), expected.size()) == 0;
}

}  // namespace ped06900
