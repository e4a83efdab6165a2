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

// The work of a hash: every logon of a user derives the key again with the iterations stored
// with that user's hash (about 0.4 ms per 1,000 iterations on a current processor). A
// database keeps the count for new hashes as its setting PASSWORD_HASH_ITERATIONS
// (CatalogueStore::hashIterations), from kHashIterationFloor to kHashIterationCeiling.
constexpr uint32_t kDefaultHashIterations = 120000;
constexpr uint32_t kHashIterationFloor = 1000;
constexpr uint32_t kHashIterationCeiling = 10000000;
constexpr const char* kHashIterationsSetting = "PASSWORD_HASH_ITERATIONS";

// The iteration count a new database starts with: kDefaultHashIterations. Tests may lower it
// through OCIW32_HASH_ITERATIONS (never below the floor) so that creating many users stays
// quick.
uint32_t defaultIterations();

// Makes a new salted hash of a password with `iterations` (kept within the floor and the
// ceiling); false when the platform's random source or the derivation fails.
bool makePasswordHash(const std::string& password, uint32_t iterations, PasswordHash& out);

// True when the password matches the stored hash (constant-time comparison of the keys).
bool verifyPassword(const std::string& password, const PasswordHash& stored);

// PBKDF2-HMAC-SHA256 of a password and salt into out.size() bytes.
bool derivePbkdf2(const std::string& password, const std::vector<uint8_t>& salt,
                  uint32_t iterations, std::vector<uint8_t>& out);

bool randomBytes(uint8_t* out, size_t n);

}  // namespace ociw32

#endif
