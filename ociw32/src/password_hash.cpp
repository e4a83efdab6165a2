// PBKDF2 through OpenSSL or BCrypt; see password_hash.h.
#include "password_hash.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#include <bcrypt.h>
#else
#include <openssl/evp.h>
#include <openssl/rand.h>
#endif

namespace ociw32 {

namespace {
// Makes and checks salted password hashes over one of two platform back ends, chosen at compile
// time. makePasswordHash draws a salt, limits the iteration count and derives the key from the
// upper-cased password; verifyPassword repeats the derivation with the stored salt, count and key
// length. Because these are kept with each hash, changing the defaults here leaves existing hashes
// checkable.
constexpr size_t kSaltBytes = 16;
constexpr size_t kKeyBytes = 32;
}  // namespace

uint32_t defaultIterations() {
  const char* env = std::getenv("OCIW32_HASH_ITERATIONS");
  if (env != nullptr && *env != '\0') {
    char* end = nullptr;
    unsigned long v = std::strtoul(env, &end, 10);
    // The whole text must be a number from 1,000 to 120,000, so the variable can lower the default
    // but not raise it: "5000" is taken, while "5000x" and "500" give 120,000.
    if (end != nullptr && *end == '\0' && v >= kHashIterationFloor && v <= kDefaultHashIterations) {
      return static_cast<uint32_t>(v);
    }
  }
  return kDefaultHashIterations;
}

#ifdef _WIN32
bool randomBytes(uint8_t* out, size_t n) {
  return BCRYPT_SUCCESS(
      BCryptGenRandom(nullptr, out, static_cast<ULONG>(n), BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

// The size of out sets the key length, so the caller must size it first. The HMAC flag is needed
// because PBKDF2 uses the hash as a keyed function.
bool derivePbkdf2(const std::string& password, const std::vector<uint8_t>& salt,
                  uint32_t iterations, std::vector<uint8_t>& out) {
  BCRYPT_ALG_HANDLE alg = nullptr;
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr,
                                                  BCRYPT_ALG_HANDLE_HMAC_FLAG))) {
    return false;
  }
  NTSTATUS st = BCryptDeriveKeyPBKDF2(
      alg, reinterpret_cast<PUCHAR>(const_cast<char*>(password.data())),
      static_cast<ULONG>(password.size()), const_cast<PUCHAR>(salt.data()),
      static_cast<ULONG>(salt.size()), iterations, out.data(), static_cast<ULONG>(out.size()), 0);
  // Closed before the status is looked at, so a failed derivation does not leak the handle.
  BCryptCloseAlgorithmProvider(alg, 0);
  return BCRYPT_SUCCESS(st);
}
#else
bool randomBytes(uint8_t* out, size_t n) {
  return RAND_bytes(out, static_cast<int>(n)) == 1;
}

bool derivePbkdf2(const std::string& password, const std::vector<uint8_t>& salt,
                  uint32_t iterations, std::vector<uint8_t>& out) {
  return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                           static_cast<int>(salt.size()), static_cast<int>(iterations),
                           EVP_sha256(), static_cast<int>(out.size()), out.data()) == 1;
}
#endif

std::string canonicalPassword(const std::string& password) {
  std::string out = password;
  for (char& ch : out) {
    // Only ASCII letters change, whatever the locale; a different folding would make stored hashes
    // stop matching.
    if (ch >= 'a' && ch <= 'z')
      ch = static_cast<char>(ch - 'a' + 'A');
  }
  return out;
}

bool makePasswordHash(const std::string& password, uint32_t iterations, PasswordHash& out) {
  out.salt.assign(kSaltBytes, 0);
  if (!randomBytes(out.salt.data(), out.salt.size()))
    return false;
  // Out-of-range counts are moved to the nearest limit, so 500 becomes 1,000, and the count
  // actually used is what gets stored.
  out.iterations = iterations < kHashIterationFloor     ? kHashIterationFloor
                   : iterations > kHashIterationCeiling ? kHashIterationCeiling
                                                        : iterations;
  out.key.assign(kKeyBytes, 0);
  return derivePbkdf2(canonicalPassword(password), out.salt, out.iterations, out.key);
}

bool verifyPassword(const std::string& password, const PasswordHash& stored) {
  if (stored.key.empty() || stored.salt.empty() || stored.iterations == 0)
    return false;
  std::vector<uint8_t> key(stored.key.size(), 0);
  if (!derivePbkdf2(canonicalPassword(password), stored.salt, stored.iterations, key)) {
    return false;
  }
  // Collects the differences of all bytes instead of stopping at the first, so the time taken does
  // not show where the keys differ.
  uint8_t diff = 0;
  for (size_t i = 0; i < key.size(); ++i)
    diff |= static_cast<uint8_t>(key[i] ^ stored.key[i]);
  return diff == 0;
}

}  // namespace ociw32
