/*
 * Fault injection for tests of code that calls the OCI functions of ociw32.
 *
 * Calls are counted per function name ("ofen", "oflng", "oexec", ...) from the last reset. A
 * planned fault makes the Nth call of a function from the moment it is planned fail with a given
 * Oracle code before it does any work: the area's return code is the code and the function answers
 * it. A persistent fault fails that call and every later call of the function. A dropped session
 * answers its next call (on the logon area or any of its cursors) with ORA-03113 and every call
 * after that with ORA-03114, as a server that went away does.
 */
#ifndef OCIW32_INCLUDE_OCIW32_FAULTS_H
#define OCIW32_INCLUDE_OCIW32_FAULTS_H

#include "oci7.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Forget every planned fault and reset the call counters. */
OCI7EXPORT void OCI7API ociw32_fault_reset(void);

/* Fail the `nth` call (1 = the next one) of `function` with `code`; persistent nonzero fails every
 * call from that one on. Answers 0, or -1 for an unknown function name or nth 0. */
OCI7EXPORT int OCI7API ociw32_fault_fail_call(const char* function, unsigned nth, int code,
                                              int persistent);

/* Drop the session of the `nth` call (1 = the next one) of `function` as that call starts: it
 * answers 3113. */
OCI7EXPORT int OCI7API ociw32_fault_drop_at_call(const char* function, unsigned nth);

/* Drop the session of a logon area now: its next call answers 3113, later ones 3114.
 * Answers 0, or -1 when the area holds no session. */
OCI7EXPORT int OCI7API ociw32_fault_drop_session(Lda_Def* lda);

/* With `on` nonzero, every value a fetch delivers is converted the general way, none by the
 * shortcuts for the usual pairs of column and define, so that a test can compare the two; 0
 * (and ociw32_fault_reset) turns the shortcuts on again. */
OCI7EXPORT void OCI7API ociw32_fault_general_conversion(int on);

/* With `on` nonzero, every query is compiled in full, none prepared from a cursor's kept
 * shape (a query that differs from the cursor's last one only in its literals), so that a
 * test can compare the two; 0 (and ociw32_fault_reset) turns the shape cache on again. */
OCI7EXPORT void OCI7API ociw32_fault_full_compile(int on);

/* How many times `function` was called since the last reset. */
OCI7EXPORT unsigned OCI7API ociw32_fault_call_count(const char* function);

#ifdef __cplusplus
}
#endif

#endif
