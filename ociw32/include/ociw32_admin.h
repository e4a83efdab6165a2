/*
 * Administration entry points of ociw32 beside the OCI functions: creating a database file.
 * Used by ora7sql and by the test support library.
 */
#ifndef OCIW32_INCLUDE_OCIW32_ADMIN_H
#define OCIW32_INCLUDE_OCIW32_ADMIN_H

#include <stddef.h>

#include "oci7.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Creates a new database file at `path` with the data dictionary and the users SYS and SYSTEM
 * with the given passwords (both required, not empty). `server_version` is the version the
 * server reports, such as "7.3.4.0.0" (null: 7.3.4.0.0). The file must not exist yet.
 * Answers 0, or an Oracle error code with its text in `message` (cut at `message_size`). */
OCI7EXPORT int OCI7API ociw32_create_database(const char* path, const char* sys_password,
                                              const char* system_password,
                                              const char* server_version, char* message,
                                              size_t message_size);

/* Sets the work of the password hashes the database at `path` makes from now on (CREATE USER):
 * `iterations` of PBKDF2-HMAC-SHA256, from 1,000 to 10,000,000; a new database has 120,000.
 * Every logon derives its user's key again with the iterations stored with that user's hash,
 * so the setting is what a logon of a user created after it costs. Answers 0, or an Oracle
 * error code with its text in `message` (cut at `message_size`). */
OCI7EXPORT int OCI7API ociw32_set_hash_iterations(const char* path, unsigned long iterations,
                                                  char* message, size_t message_size);

/* The database file a service name stands for (services.conf in the home folder, a path, or
 * the default service when `service` is null or empty), whether the file exists or not.
 * Answers 0 with the path in `path`, or 12154 when the service is not known, with the message
 * (which names the service and the services.conf looked in) in `path`. */
OCI7EXPORT int OCI7API ociw32_service_path(const char* service, char* path, size_t path_size);

#ifdef __cplusplus
}
#endif

#endif
