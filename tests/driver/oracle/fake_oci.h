/*
 * A scripted stand-in for the sixteen OCI v7 functions, for the few driver tests that must
 * see the exact calls the driver makes or need a fault the SQLite-backed stand-in cannot
 * produce. In the manner of Wine's tests: SET_EXPECT(fn) allows calls of fn, a call of a
 * function not expected is recorded as unexpected, CHECK_CALLED(fn) checks that fn ran and
 * withdraws the expectation.
 *
 * Results are scripted: each parse takes the next queued result set (rows of texts, a null
 * optional for NULL); execute-and-fetch and fetch deliver its rows into the defined buffers,
 * converted to the defined external type; failNext() makes the next call of a function fail
 * with a given return code.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "oci7.h"

namespace fake_oci {

enum class Fn {
  orlon,
  ologof,
  oopen,
  oclose,
  oparse,
  odefin,
  odescr,
  oexec,
  oexfet,
  ofen,
  ofetch,
  oflng,
  ocan,
  oerhms,
  obndra,
  odessp,
  count
};

// One call as the fake received it.
struct Call {
  Fn fn;
  const void* area;  // the cursor or logon area passed
  std::string text;  // oparse: the statement; orlon: the connect text; odessp: the name
  long number;       // oexfet/ofen: rows asked; odefin: position; oparse: defer flag;
                     // oflng: offset
  long length;       // odefin, oflng: buffer length
  long type;         // odefin, oflng: external type
  bool hasLength;    // odefin: a returned-length slot was passed
};

using Row = std::vector<std::optional<std::string>>;

// Forgets every call, script and expectation.
void reset();
// Forgets the calls so far (and their counts), keeping scripts and expectations.
void clearCalls();

void setExpect(Fn fn);
void clearExpect(Fn fn);
bool expected(Fn fn);
int callCount(Fn fn);
const std::vector<Call>& calls();
// Calls of fn in order.
std::vector<Call> callsOf(Fn fn);
// Names of functions called without an expectation.
const std::vector<std::string>& unexpected();
const char* name(Fn fn);

// The result set the next parse takes.
void queueResult(std::vector<Row> rows);
// The next call of fn fails with return code rc (queued: several calls fail in turn).
void failNext(Fn fn, uint16_t rc);
// The nth call of fn from now (1 the next) fails with return code rc; the calls before it
// run as usual.
void failCall(Fn fn, unsigned nth, uint16_t rc);
// A described procedure argument.
struct Argument {
  uint16_t level;
  uint8_t mode;  // 0 IN, 1 OUT, 2 IN/OUT
  uint16_t dataType;
};
// What odessp answers for `name`; a name never described has no arguments.
void describeProcedure(const std::string& name, std::vector<Argument> arguments);

// Credentials orlon accepts (connect text and password); others give 1017.
void acceptLogon(const std::string& connect, const std::string& password);

}  // namespace fake_oci

#define SET_EXPECT(fn) fake_oci::setExpect(fake_oci::Fn::fn)
#define CHECK_CALLED(fn)                                                    \
  do {                                                                      \
    EXPECT_GT(fake_oci::callCount(fake_oci::Fn::fn), 0) << "expected " #fn; \
    fake_oci::clearExpect(fake_oci::Fn::fn);                                \
  } while (0)
#define CHECK_NOT_CALLED(fn) \
  EXPECT_EQ(fake_oci::callCount(fake_oci::Fn::fn), 0) << "unexpected " #fn
