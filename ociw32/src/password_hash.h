// Password hashes of the stand-in's users: salted PBKDF2-HMAC-SHA256, slow on purpose.
//
// Only the salt, the iteration count and the derived key are ever stored. The derivation goes
// through one small function with two back ends: OpenSSL's libcrypto natively and the
// platform's BCrypt on Windows.
#ifndef OCIW32_SRC_PASSWORD_HASH_H
#define OCIW32_SRC_PASSWORD_HASH_H

#include <cstdint>
#include <string>
#include <vector>

namespace ociw32 {

struct PasswordHash {
  std::vector<uint8_t> salt;
  uint32_t iterations = 0;
  std::vector<uint8_t> key;
};

// Oracle 7 compares passwords without regard to case: every password is hashed and checked
// in this upper-case form.
std::string canonicalPassword(const std::string& password);

// The iteration count used for new hashes. Tests may lower it through OCIW32_HASH_ITERATIONS
// (never below a floor) so that creating many users stays quick.
uint32_t defaultIterations();

// Makes a new salted hash of a password; false when the platform's random source or the
// derivation fails.
bool makePasswordHash(const std::string& password, PasswordHash& out);

// True when the password matches the stored hash (constant-time comparison of the keys).
bool verifyPassword(const std::string& password, const PasswordHash& stored);

// PBKDF2-HMAC-SHA256 of a password and salt into out.size() bytes.
bool derivePbkdf2(const std::string& password, const std::vector<uint8_t>& salt,
                  uint32_t iterations, std::vector<uint8_t>& out);

bool randomBytes(uint8_t* out, size_t n);

}  // namespace ociw32

#endif
