#pragma once
// Salted, slow password hashes (PBKDF2-HMAC-SHA256 through OpenSSL), kept with their
// parameters as "pbkdf2-sha256$ITERATIONS$SALT$HASH" (salt and hash in hex), so the cost can
// rise later without making the stored hashes unreadable.

#include <string>

namespace ped06900 {

// What a new hash costs: a login takes a few tens of milliseconds on one core.
inline constexpr int kPasswordIterations = 100000;

// A hash of password with a fresh random salt. Raises rtl::Exception if no random bytes can be
// had.
std::string HashPassword(const std::string& password, int iterations = kPasswordIterations);
// True when password is the one stored hashes; false for a wrong password or a malformed hash.
// The comparison takes the same time wherever the hashes differ.
bool VerifyPassword(const std::string& password, const std::string& stored);

}  // namespace ped06900
