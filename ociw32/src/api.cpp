// The sixteen OCI functions. Each one holds the library lock, checks its area, consults the
// fault plan, runs inside one guard (an exception never leaves the library: memory exhaustion
// becomes ORA-01019) and writes its result into the area's return code.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "oci7.h"
#include "../dictionary/dictionary.h"
#include "../include/ociw32_admin.h"
#include "../procedures/procedures.h"
#include "cursor.h"
#include "faults.h"
#include "registry.h"
#include "services.h"
#include "session.h"
#include "sqlite_util.h"

using namespace ociw32;

namespace {

// The OCI function codes the library leaves in a cursor area's fc byte: which call was the
// last one on the area (the OCI v7 manual's table of function codes).
enum FunctionCode : ub1 {
  kFcExec = 4,
  kFcDefine = 8,
  kFcFetch = 12,  // ofetch and ofen
  kFcOpen = 14,
  kFcClose = 16,
  kFcCancel = 52,
  kFcParse = 54,
  kFcExecFetch = 56,
  kFcLong = 58,
  kFcDescribe = 60,
  kFcBind = 62,
};

// Stores one result in both forms the area carries: rc holds the positive code and v2_rc its
// negative, so error 1017 is left as 1017 and -1017, and success as 0 in both. It serves logon
// areas as well as cursor areas; a null area is skipped.
void setRc(Cda_Def* area, const OraError& e) {
  if (area == nullptr)
    return;
  area->rc = static_cast<ub2>(e.code);
  area->v2_rc = static_cast<sb2>(e.code == 0 ? 0 : -e.code);
}

// Finishes a call on an area: the code in the area, the detailed text kept for oerhms.
sword finish(Cda_Def* area, Session* session, const OraError& e) {
  setRc(area, e);
  // Only a failure reaches noteError, so a call that succeeds adds nothing to the session's
  // record. A null session is allowed: the area still gets its code.
  if (session != nullptr && e)
    session->noteError(e);
  return static_cast<sword>(e.code);
}

// Runs the body of one call and turns an exception into a code in the area. The caller's
// lock_guard lives outside this function, so the lock is still held while the handlers write. They
// use setRc and not finish, so no session text is recorded for these two outcomes.
template <typename Body>
sword guarded(Cda_Def* area, Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    setRc(area, OraError(kNoMemory));
    return kNoMemory;
  } catch (...) {
    setRc(area, OraError(600));
    return 600;
  }
}

// The texts of failed logons, by logon area: there is no session to keep them for oerhms.
struct LogonFault {
  const Lda_Def* area;
  OraError error;
};
// The static inside the function is built at first use, so it does not depend on initialization
// order between source files. orlon and oerhms are its users and both hold the library lock, which
// is what protects the list.
std::vector<LogonFault>& logonFaults() {
  static std::vector<LogonFault> faults;
  return faults;
}

// Keeps at most one entry per area by removing the old one first. Called with an empty error, as
// orlon does at its start, it only removes.
void noteLogonFault(const Lda_Def* area, const OraError& e) {
  auto& faults = logonFaults();
  faults.erase(std::remove_if(faults.begin(), faults.end(),
                              [&](const LogonFault& f) { return f.area == area; }),
               faults.end());
  // An error without text of its own is not worth a slot: oerhms falls back to the standard
  // message for its code.
  if (!e || e.text.empty())
    return;
  // A few areas' worth: callers read the text right after the failure.
  if (faults.size() >= 16)
    faults.erase(faults.begin());
  // The list is in order of arrival, so the entry dropped at the limit is the oldest. A 17th
  // failing area costs the first one its detailed text, and oerhms then gives that area the
  // standard message.
  faults.push_back(LogonFault{area, e});
}

// The pointer leads into the vector, so the next noteLogonFault can invalidate it. oerhms copies
// the text before it gives up the lock.
const OraError* logonFaultOf(const Lda_Def* area) {
  for (const LogonFault& f : logonFaults()) {
    if (f.area == area)
      return &f.error;
  }
  return nullptr;
}

// The cast relies on orlon attaching nothing but a Session under AreaKind::Logon. The same pairing
// holds for Cursor and AreaKind::Cursor, which oopen and obndra keep; a new attachArea call must
// respect it.
Session* sessionOf(Lda_Def* lda) {
  return static_cast<Session*>(findArea(lda, AreaKind::Logon));
}
Cursor* cursorOf(Cda_Def* cda) {
  return static_cast<Cursor*>(findArea(cda, AreaKind::Cursor));
}

// The common start of a cursor call: a valid, attached cursor of a live session, and the
// fault plan's say.
OraError enterCursor(Cda_Def* cda, OciFunction f, Cursor*& cursor) {
  // Counted before any check, so a call on an invalid cursor also advances the fault plan.
  FaultDecision fd = countCall(f);
  // Set before the checks that can fail. A caller that gets an error back can still use the cursor
  // to find the session on which finish records it; the pointer is null only when the area has no
  // cursor attached.
  cursor = cursorOf(cda);
  if (cursor == nullptr)
    return OraError(kInvalidCursor);
  Session* s = cursor->session();
  if (s == nullptr)
    return OraError(kNotLoggedOn);
  // The planned drop comes before aliveCheck so that this same call notices it, not the next one.
  if (fd.dropSession)
    s->drop();
  if (OraError e = s->aliveCheck())
    return e;
  // Last on purpose: an invalid cursor, a missing session or a dead one is reported ahead of a
  // planned failure code.
  if (fd.failCode != 0)
    return OraError(fd.failCode);
  return {};
}

// Copies a caller's text argument. A negative length means the text ends at its NUL, zero gives an
// empty string, and a positive length is taken as it is, embedded NULs included. A null pointer
// gives an empty string whatever the length says.
std::string textArg(const text* p, sword len) {
  if (p == nullptr)
    return {};
  const char* c = reinterpret_cast<const char*>(p);
  if (len < 0)
    return std::string(c);
  return std::string(c, static_cast<size_t>(len));
}

}  // namespace

extern "C" {

// Clears whatever the area held, attempts the logon, and attaches the session only when that
// succeeded. The old session goes first, so a failed logon, planned or real, leaves the area
// logged off and not on its former session.
OCI7EXPORT sword OCI7API orlon(Lda_Def* lda, ub1* hda, text* uid, sword uidl, text* pswd,
                               sword pswdl, sword audit) {
  (void)audit;
  if (lda == nullptr)
    return kInvalidCursor;
  std::lock_guard<std::recursive_mutex> lock(apiLock());
  return guarded(lda, [&]() -> sword {
    FaultDecision fd = countCall(OciFunction::orlon);
    lda->rpc = 0;
    // Forgets the text of an earlier failure on this area; otherwise oerhms could return it for a
    // later failure with the same code.
    noteLogonFault(lda, OraError());
    if (Session* old = sessionOf(lda)) {
      // Detached before deletion, so that the registry does not hold a pointer to a session that
      // is gone.
      detachArea(lda);
      delete old;
    }
    if (fd.failCode != 0)
      return finish(lda, nullptr, OraError(fd.failCode));
    // Refused before any logon is attempted and without a noted text, so oerhms answers with the
    // standard message.
    if (uid == nullptr)
      return finish(lda, nullptr, OraError(kLogonDenied));
    std::unique_ptr<Session> s;
    OraError e = Session::logon(textArg(uid, uidl), textArg(pswd, pswdl), s);
    if (e) {
      clearAreaTag(lda);
      // The session was never created, so finish has nowhere to keep the text; this list is what
      // lets oerhms show it.
      noteLogonFault(lda, e);
      return finish(lda, nullptr, e);
    }
    // The host area is optional and is only zeroed, on success. A caller that passes one must
    // provide OCI7_HDA_SIZE bytes.
    if (hda != nullptr)
      std::memset(hda, 0, OCI7_HDA_SIZE);
    // Ownership passes from the unique_ptr to the area's registration. From here ologof, or
    // another orlon on the same area, deletes the session.
    attachArea(lda, AreaKind::Logon, s.release());
    return finish(lda, nullptr, OraError());
  });
}

// Ends the session and frees its area. There is no aliveCheck here, so a session that has been
// dropped can still be logged off.
OCI7EXPORT sword OCI7API ologof(Lda_Def* lda) {
  if (lda == nullptr)
    return kInvalidCursor;
  std::lock_guard<std::recursive_mutex> lock(apiLock());
  return guarded(lda, [&]() -> sword {
    FaultDecision fd = countCall(OciFunction::ologof);
    Session* s = sessionOf(lda);
    if (s == nullptr)
      return finish(lda, nullptr, OraError(kNotLoggedOn));
    // A planned failure returns before the detach: the session stays attached and the caller can
    // log off again.
    if (fd.failCode != 0)
      return finish(lda, s, OraError(fd.failCode));
    // Oracle rolls back what a session leaves uncommitted when it logs off.
    detachArea(lda);
    delete s;
    // The session no longer exists, so finish must not be given it.
    return finish(lda, nullptr, OraError());
  });
}

OCI7EXPORT sword OCI7API oopen(Cda_Def* cursor, Lda_Def* lda, text* dbn, sword dbnl, sword arsize,
                               text* uid, sword uidl) {
  (void)dbn, (void)dbnl, (void)arsize, (void)uid, (void)uidl;
  if (cursor == nullptr)
    return kInvalidCursor;
  // Written before the checks, so the area names this call even when it fails. The other cursor
  // calls do the same.
  cursor->fc = kFcOpen;
  std::lock_guard<std::recursive_mutex> lock(apiLock());
  return guarded(cursor, [&]() -> sword {
    FaultDecision fd = countCall(OciFunction::oopen);
    Session* s = sessionOf(lda);
    if (s == nullptr)
      return finish(cursor, nullptr, OraError(kNotLoggedOn));
    if (fd.dropSession)
      s->drop();
    if (OraError e = s->aliveCheck())
      return finish(cursor, s, e);
    if (fd.failCode != 0)
      return finish(cursor, s, OraError(fd.failCode));
    // An area opened twice loses its first cursor, but only after the checks above have passed: a
    // failing oopen leaves the existing cursor attached.
    if (Cursor* old = cursorOf(cursor)) {
      detachArea(cursor);
      delete old;
    }
    // The caller's area may hold figures from earlier use; they are cleared so that they are not
    // read as results of the new cursor.
    cursor->rpc = 0;
    cursor->ft = 0;
    cursor->peo = 0;
    auto c = std::make_unique<Cursor>(*s, cursor);
    attachArea(cursor, AreaKind::Cursor, c.release());
    return finish(cursor, s, OraError());
  });
}

// Does not go through enterCursor, because a cursor must be closable when its session is gone or
// dead. Only a missing cursor or a planned failure stops it, and the planned failure leaves the
// cursor open.
OCI7EXPORT sword OCI7API oclose(Cda_Def* cursor) {
  if (cursor == nullptr)
    return kInvalidCursor;
  cursor->fc = kFcClose;
  std::lock_guard<std::recursive_mutex> lock(apiLock());
  return guarded(cursor, [&]() -> sword {
    FaultDecision fd = countCall(OciFunction::oclose);
    Cursor* c = cursorOf(cursor);
    if (c == nullptr)
      return finish(cursor, nullptr, OraError(kInvalidCursor));
    // May be null when the cursor has outlived its session; finish accepts that.
    Session* s = c->session();
    if (fd.failCode != 0)
      return finish(cursor, s, OraError(fd.failCode));
    detachArea(cursor);
    delete c;
    return finish(cursor, nullptr, OraError());
  });
}

OCI7EXPORT sword OCI7API oparse(Cda_Def* cursor, text* sqlstm, sb4 sqllen, sword defflg,
                                ub4 lngflg) {
  if (cursor == nullptr)
    return kInvalidCursor;
  cursor->fc = kFcParse;
  std::lock_guard<std::recursive_mutex> lock(apiLock());
  return guarded(cursor, [&]() -> sword {
    Cursor* c = nullptr;
    if (OraError e = enterCursor(cursor, OciFunction::oparse, c)) {
      return finish(cursor, c != nullptr ? c->session() : nullptr, e);
    }
    // lngflg is unsigned, so this one test admits exactly 0, 1 and 2. The value is checked but has
    // no further effect on the parse.
    if (lngflg > 2)
      return finish(cursor, c->session(), OraError(1010));
    // Reset only after the checks, so a refused call leaves the figures of the previous statement
    // in the area.
    cursor->peo = 0;
    cursor->rpc = 0;
    OraError e = c->parse(reinterpret_cast<const char*>(sqlstm), sqllen, defflg != 0);
    return finish(cursor, c->session(), e);
  });
}

// The scale and the format arguments are there for the signature alone: a caller's format text has
// no effect on what is fetched.
OCI7EXPORT sword OCI7API odefin(Cda_Def* cursor, sword pos, ub1* buf, sword bufl, sword ftype,
                                sword scale, sb2* indp, text* fmt, sword fmtl, sword fmtt,
                                ub2* rlen, ub2* rcode) {
  (void)scale, (void)fmt, (void)fmtl, (void)fmtt;
  if (cursor == nullptr)
    return kInvalidCursor;
  cursor->fc = kFcDefine;
  std::lock_guard<std::recursive_mutex> lock(apiLock());
  return guarded(cursor, [&]() -> sword {
    Cursor* c = nullptr;
    if (OraError e = enterCursor(cursor, OciFunction::odefin, c)) {
      return finish(cursor, c != nullptr ? c->session() : nullptr, e);
    }
    return finish(cursor, c->session(), c->define(pos, buf, bufl, ftype, indp, rlen, rcode));
  });
}

OCI7EXPORT sword OCI7API odescr(Cda_Def* cursor, sword pos, sb4* dbsize, sb2* dbtype, sb1* cbuf,
                                sb4* cbufl, sb4* dsize, sb2* prec, sb2* scale, sb2* nullok) {
  if (cursor == nullptr)
    return kInvalidCursor;
  cursor->fc = kFcDescribe;
  std::lock_guard<std::recursive_mutex> lock(apiLock());
  return guarded(cursor, [&]() -> sword {
    Cursor* c = nullptr;
    if (OraError e = enterCursor(cursor, OciFunction::odescr, c)) {
      return finish(cursor, c != nullptr ? c->session() : nullptr, e);
    }
    return finish(cursor, c->session(),
                  c->describe(pos, dbsize, dbtype, cbuf, cbufl, dsize, prec, scale, nullok));
  });
}

// Executes without fetching; oexfet runs the same Cursor::execute and goes on to fetch.
OCI7EXPORT sword OCI7API oexec(Cda_Def* cursor) {
  if (cursor == nullptr)
    return kInvalidCursor;
  cursor->fc = kFcExec;
  std::lock_guard<std::recursive_mutex> lock(apiLock());
  return guarded(cursor, [&]() -> sword {
    Cursor* c = nullptr;
    if (OraError e = enterCursor(cursor, OciFunction::oexec, c)) {
      return finish(cursor, c != nullptr ? c->session() : nullptr, e);
    }
    return finish(cursor, c->session(), c->execute());
  });
}

// Execute, fetch, exact check and cancel in one call, in that order. A failed execute returns at
// once, so neither the fetch nor the cancel runs.
OCI7EXPORT sword OCI7API oexfet(Cda_Def* cursor, ub4 nrows, sword cancel, sword exact) {
  if (cursor == nullptr)
    return kInvalidCursor;
  cursor->fc = kFcExecFetch;
  std::lock_guard<std::recursive_mutex> lock(apiLock());
  return guarded(cursor, [&]() -> sword {
    Cursor* c = nullptr;
    if (OraError e = enterCursor(cursor, OciFunction::oexfet, c)) {
      return finish(cursor, c != nullptr ? c->session() : nullptr, e);
    }
    if (OraError e = c->execute())
      return finish(cursor, c->session(), e);
    // nrows is handed on unchanged, zero included, whereas ofen raises a count below 1 to 1.
    OraError e = c->fetch(nrows);
    // The exact check runs only after a clean fetch, so it cannot replace an error the fetch
    // reported.
    if (!e && exact != 0)
      e = c->exactCheck();
    // Runs after a failed fetch or exact check too. Its own result is dropped so that the caller
    // sees the error of the earlier step.
    if (cancel != 0)
      c->cancel();
    return finish(cursor, c->session(), e);
  });
}

OCI7EXPORT sword OCI7API ofen(Cda_Def* cursor, sword nrows) {
  if (cursor == nullptr)
    return kInvalidCursor;
  cursor->fc = kFcFetch;
  std::lock_guard<std::recursive_mutex> lock(apiLock());
  return guarded(cursor, [&]() -> sword {
    Cursor* c = nullptr;
    if (OraError e = enterCursor(cursor, OciFunction::ofen, c)) {
      return finish(cursor, c != nullptr ? c->session() : nullptr, e);
    }
    // nrows is signed here and unsigned in the cursor. Without the test, -1 would turn into
    // 4294967295 rows; instead 0 and negative counts fetch one row, and 10 stays 10.
    return finish(cursor, c->session(), c->fetch(nrows > 0 ? static_cast<uint32_t>(nrows) : 1));
  });
}

OCI7EXPORT sword OCI7API ofetch(Cda_Def* cursor) {
  if (cursor == nullptr)
    return kInvalidCursor;
  // Shared with ofen, so fc does not tell the two apart.
  cursor->fc = kFcFetch;
  std::lock_guard<std::recursive_mutex> lock(apiLock());
  return guarded(cursor, [&]() -> sword {
    Cursor* c = nullptr;
    if (OraError e = enterCursor(cursor, OciFunction::ofetch, c)) {
      return finish(cursor, c != nullptr ? c->session() : nullptr, e);
    }
    return finish(cursor, c->session(), c->fetch(1));
  });
}

OCI7EXPORT sword OCI7API oflng(Cda_Def* cursor, sword pos, ub1* buf, sb4 bufl, sword dtype,
                               ub4* retl, sb4 offset) {
  if (cursor == nullptr)
    return kInvalidCursor;
  cursor->fc = kFcLong;
  std::lock_guard<std::recursive_mutex> lock(apiLock());
  return guarded(cursor, [&]() -> sword {
    Cursor* c = nullptr;
    if (OraError e = enterCursor(cursor, OciFunction::oflng, c)) {
      return finish(cursor, c != nullptr ? c->session() : nullptr, e);
    }
    return finish(cursor, c->session(), c->readLong(pos, buf, bufl, dtype, retl, offset));
  });
}

// Cancels but does not close: the area keeps its cursor until oclose, or another oopen, removes
// it. It is the same Cursor::cancel that oexfet calls, but here its result is reported.
OCI7EXPORT sword OCI7API ocan(Cda_Def* cursor) {
  if (cursor == nullptr)
    return kInvalidCursor;
  cursor->fc = kFcCancel;
  std::lock_guard<std::recursive_mutex> lock(apiLock());
  return guarded(cursor, [&]() -> sword {
    Cursor* c = nullptr;
    if (OraError e = enterCursor(cursor, OciFunction::ocan, c)) {
      return finish(cursor, c != nullptr ? c->session() : nullptr, e);
    }
    return finish(cursor, c->session(), c->cancel());
  });
}

// Returns a text length and not an error code, so it uses neither guarded nor finish, and the
// area's own code stays untouched. Callers must pass rc and not v2_rc: the 16-bit conversion below
// turns -1017 into 64519, not 1017.
OCI7EXPORT sword OCI7API oerhms(Lda_Def* lda, sb2 rcode, text* buf, sword bufsiz) {
  std::lock_guard<std::recursive_mutex> lock(apiLock());
  try {
    FaultDecision fd = countCall(OciFunction::oerhms);
    (void)fd;
    // No room even for a terminator, so nothing is written.
    if (buf == nullptr || bufsiz <= 0)
      return 0;
    // The code is Oracle's unsigned 16-bit number even when the caller's type is signed.
    int32_t code = static_cast<uint16_t>(rcode);
    std::string msg;
    Session* s = sessionOf(lda);
    if (s == nullptr) {
      // Some callers pass the failing cursor area instead of the logon area.
      if (Cursor* c = cursorOf(lda))
        s = c->session();
    }
    // Three sources in order: the session's message, the text kept from a failed logon, the
    // standard message. The logon text counts only when its code is the one asked for, so a
    // question about another code does not get the wrong text.
    if (s != nullptr) {
      msg = s->messageFor(code);
    } else if (const OraError* f = logonFaultOf(lda); f != nullptr && f->code == code) {
      msg = f->text;
    } else {
      msg = standardMessage(code);
    }
    // The library's messages end in a newline.
    msg += '\n';
    return static_cast<sword>(
        copyMessage(msg, reinterpret_cast<char*>(buf), static_cast<size_t>(bufsiz)));
  } catch (...) {
    // Leaves an empty string, so a caller that prints the buffer without looking at the length
    // does not print stale bytes.
    if (buf != nullptr && bufsiz > 0)
      buf[0] = 0;
    return 0;
  }
}

OCI7EXPORT sword OCI7API obndra(Cda_Def* cursor, text* sqlvar, sword sqlvl, ub1* progv,
                                sword progvl, sword ftype, sword scale, sb2* indp, ub2* alen,
                                ub2* arcode, ub4 maxsiz, ub4* cursiz, text* fmt, sword fmtl,
                                sword fmtt) {
  (void)scale, (void)arcode, (void)fmt, (void)fmtl, (void)fmtt;
  if (cursor == nullptr)
    return kInvalidCursor;
  cursor->fc = kFcBind;
  std::lock_guard<std::recursive_mutex> lock(apiLock());
  return guarded(cursor, [&]() -> sword {
    Cursor* c = nullptr;
    if (OraError e = enterCursor(cursor, OciFunction::obndra, c)) {
      return finish(cursor, c != nullptr ? c->session() : nullptr, e);
    }
    // For this type progv points at a cursor area and not at data. The area needs a live cursor of
    // this same session before bind sees it, and a cursor cannot be bound to itself.
    if (ftype == OCI7_EXT_CURSOR) {
      auto* area = reinterpret_cast<Cda_Def*>(progv);
      if (area == nullptr || area == cursor) {
        return finish(cursor, c->session(), OraError(kInvalidCursor));
      }
      Cursor* target = cursorOf(area);
      if (target == nullptr) {
        // A cursor variable needs no oopen: the call that fills it opens it, in this session.
        area->rpc = 0;
        area->ft = 0;
        area->peo = 0;
        // The new cursor belongs to the target area like one from oopen and needs its own oclose.
        // It stays attached even if the bind that follows fails.
        auto opened = std::make_unique<Cursor>(*c->session(), area);
        attachArea(area, AreaKind::Cursor, opened.release());
      } else if (target->session() != c->session()) {
        return finish(cursor, c->session(), OraError(kInvalidCursor));
      }
    }
    // Either argument marks the bind as an array, so maxsiz 1 is already one. Only this flag is
    // passed on, not maxsiz or the count behind cursiz.
    const bool array = maxsiz > 0 || cursiz != nullptr;
    return finish(cursor, c->session(),
                  c->bind(reinterpret_cast<const char*>(sqlvar), sqlvl, progv, progvl, ftype, indp,
                          alen, array));
  });
}

// Describes a procedure's arguments into parallel arrays, one element per row. It works on a logon
// area, so it repeats the checks of enterCursor for a session and reports errors in that area.
OCI7EXPORT sword OCI7API odessp(Lda_Def* lda, text* objnam, size_t onlen, ub1* rsv1, size_t rsv1ln,
                                ub1* rsv2, size_t rsv2ln, ub2* ovrld, ub2* pos, ub2* level,
                                text** argnm, ub2* arnlen, ub2* dtype, ub1* defsup, ub1* mode,
                                ub4* dtsiz, sb2* prec, sb2* scale, ub1* radix, ub4* spare,
                                ub4* arrsiz) {
  (void)rsv1, (void)rsv1ln, (void)rsv2, (void)rsv2ln;
  if (lda == nullptr)
    return kInvalidCursor;
  std::lock_guard<std::recursive_mutex> lock(apiLock());
  return guarded(lda, [&]() -> sword {
    FaultDecision fd = countCall(OciFunction::odessp);
    Session* s = sessionOf(lda);
    if (s == nullptr)
      return finish(lda, nullptr, OraError(kNotLoggedOn));
    if (fd.dropSession)
      s->drop();
    if (OraError e = s->aliveCheck())
      return finish(lda, s, e);
    if (fd.failCode != 0)
      return finish(lda, s, OraError(fd.failCode));
    // These two have no default: the name says what to describe, and arrsiz bounds every write
    // below.
    if (objnam == nullptr || arrsiz == nullptr)
      return finish(lda, s, OraError(1009));
    // A length of -1, all bits set in a size_t, means the name ends at its NUL; textArg has the
    // same convention for signed lengths.
    std::string name = onlen == static_cast<size_t>(-1)
                           ? std::string(reinterpret_cast<const char*>(objnam))
                           : std::string(reinterpret_cast<const char*>(objnam), onlen);
    std::vector<ArgumentRow> rows;
    if (OraError e = describeProcedure(*s, name, rows)) {
      *arrsiz = 0;
      return finish(lda, s, e);
    }
    // *arrsiz is the capacity on entry and the number of rows written on return, so it must be
    // read before it is overwritten.
    size_t capacity = *arrsiz;
    // With 12 rows and a capacity of 10, ten rows are written, *arrsiz becomes 10 and the call
    // ends with 20000.
    size_t n = rows.size() < capacity ? rows.size() : capacity;
    // Argument names go into consecutive 30-byte slots, as callers declare text names[N][30].
    auto* names = reinterpret_cast<text*>(argnm);
    for (size_t i = 0; i < n; ++i) {
      const ArgumentRow& r = rows[i];
      // Each output array is optional: a null pointer leaves that figure out. An array that is
      // given must hold the capacity stated in *arrsiz.
      if (ovrld)
        ovrld[i] = static_cast<ub2>(r.overload);
      if (pos)
        pos[i] = static_cast<ub2>(r.position);
      if (level)
        level[i] = static_cast<ub2>(r.level);
      // A longer name is cut to its slot. A name of exactly 30 bytes fills it and leaves no
      // terminator, so readers need the length in arnlen.
      size_t len = r.name.size() < 30 ? r.name.size() : 30;
      if (names != nullptr) {
        // Zeroing first ends a shorter name and clears what the slot held before. The third name,
        // i = 2, starts at byte 60.
        std::memset(names + i * 30, 0, 30);
        std::memcpy(names + i * 30, r.name.data(), len);
      }
      if (arnlen)
        arnlen[i] = static_cast<ub2>(len);
      if (dtype)
        dtype[i] = static_cast<ub2>(r.typeCode);
      if (defsup)
        defsup[i] = r.defaulted ? 1 : 0;
      if (mode)
        mode[i] = static_cast<ub1>(r.mode);
      if (dtsiz)
        dtsiz[i] = static_cast<ub4>(r.length);
      if (prec)
        prec[i] = r.precision;
      if (scale)
        scale[i] = r.scale;
      if (radix)
        radix[i] = static_cast<ub1>(r.radix);
      if (spare)
        spare[i] = 0;
    }
    *arrsiz = static_cast<ub4>(n);
    // Comes after the copy: the rows that fitted are valid even though the call reports an error.
    if (rows.size() > capacity)
      return finish(lda, s, OraError(20000));
    return finish(lda, s, OraError());
  });
}

// Creates the file and its dictionary in one transaction. A failure after the file is opened for
// writing removes it again, so that a second attempt does not stop at the check for an existing
// file.
OCI7EXPORT int OCI7API ociw32_create_database(const char* path, const char* sys_password,
                                              const char* system_password,
                                              const char* server_version, char* message,
                                              size_t message_size) {
  std::lock_guard<std::recursive_mutex> lock(apiLock());
  // Gives every reported failure the same shape: text into the caller's buffer, code as the return
  // value.
  auto fail = [&](const OraError& e) {
    copyMessage(messageOf(e), message, message_size);
    return static_cast<int>(e.code);
  };
  try {
    // Cleared first, so that after a success the buffer is empty and not left with old text.
    if (message != nullptr && message_size > 0)
      message[0] = 0;
    if (path == nullptr || *path == '\0')
      return fail(OraError(1009));
    if (sys_password == nullptr || system_password == nullptr || *sys_password == '\0' ||
        *system_password == '\0') {
      return fail(OraError(1005));
    }
    // Must come before the open, because SQLITE_OPEN_CREATE also accepts a file that is already
    // there. The clean-up below deletes the path, and without this check it could delete an
    // existing database.
    if (fileExists(path)) {
      return fail(OraError(1119, std::string("ORA-01119: error in creating database file '") +
                                     path + "': the file exists"));
    }
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
      // SQLite usually hands out a handle even when the open fails, and it has to be closed;
      // closing a null handle does nothing.
      sqlite3_close(db);
      return fail(databaseFileFault(path, rc, true));
    }
    // With both switches off, a double-quoted name that matches nothing is an error and not
    // silently a string literal.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    // The file is made at the first write: a folder that refuses it fails here.
    rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL; BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
      sqlite3_close(db);
      std::remove(path);
      return fail(databaseFileFault(path, rc, true));
    }
    OraError e;
    if (!e) {
      CatalogueStore store(db);
      // Runs inside the open transaction, so its writes become visible together at the COMMIT. An
      // empty version counts as none given and takes the default.
      e = createDictionary(store, sys_password, system_password,
                           server_version != nullptr && *server_version != '\0'
                               ? server_version
                               : kDefaultServerVersion);
    }
    if (!e)
      e = execSql(db, "COMMIT");
    // Closing rolls back whatever was not committed. It also has to precede the removal, since
    // Windows does not normally delete a file that is still open.
    sqlite3_close(db);
    if (e) {
      std::remove(path);
      // WAL mode keeps two companion files beside the database; they go with it.
      std::string wal = std::string(path) + "-wal", shm = std::string(path) + "-shm";
      std::remove(wal.c_str());
      std::remove(shm.c_str());
      return fail(e);
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return fail(OraError(kNoMemory));
  } catch (...) {
    return fail(OraError(600));
  }
}

OCI7EXPORT int OCI7API ociw32_set_hash_iterations(const char* path, unsigned long iterations,
                                                  char* message, size_t message_size) {
  std::lock_guard<std::recursive_mutex> lock(apiLock());
  auto fail = [&](const OraError& e) {
    copyMessage(messageOf(e), message, message_size);
    return static_cast<int>(e.code);
  };
  try {
    if (message != nullptr && message_size > 0)
      message[0] = 0;
    if (path == nullptr || *path == '\0')
      return fail(OraError(1009));
    // Checked before the file is touched. Both bounds are themselves accepted.
    if (iterations < kHashIterationFloor || iterations > kHashIterationCeiling) {
      return fail(OraError(2248, "ORA-02248: invalid password hash iterations " +
                                     std::to_string(iterations) + " (1000 to 10000000)"));
    }
    sqlite3* db = nullptr;
    // Opened without the create flag, so a mistyped path does not produce an empty database. When
    // the file is missing the open is skipped, db stays null and the close below does nothing.
    if (!fileExists(path) ||
        sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      sqlite3_close(db);
      return fail(
          OraError(1110, std::string("ORA-01110: data file '") + path + "' cannot be opened"));
    }
    CatalogueStore store(db);
    OraError e = store.setSetting(kHashIterationsSetting, std::to_string(iterations));
    sqlite3_close(db);
    // The result was taken before the close, so its error is the one reported.
    return e ? fail(e) : 0;
  } catch (const std::bad_alloc&) {
    return fail(OraError(kNoMemory));
  } catch (...) {
    return fail(OraError(600));
  }
}

OCI7EXPORT int OCI7API ociw32_service_path(const char* service, char* path, size_t path_size) {
  std::lock_guard<std::recursive_mutex> lock(apiLock());
  try {
    std::string p;
    // The parser expects a whole connect text, so a placeholder user is put before the service. A
    // null service is treated like an empty one.
    ConnectText ct = splitConnectText(std::string("x@") + (service != nullptr ? service : ""));
    if (OraError e = servicePath(ct.service, ct.database, p)) {
      // On this error the path buffer receives the message instead of a path, so the return code
      // must be checked before the buffer is used.
      copyMessage(messageOf(e), path, path_size);
      return e.code;
    }
    // One more byte for the terminator: a path of 20 characters needs a path_size of 21. A buffer
    // that is too small is left unwritten, not given a shortened path.
    if (path == nullptr || p.size() + 1 > path_size)
      return kServiceNotFound;
    copyMessage(p, path, path_size);
    return 0;
  } catch (...) {
    return kNoMemory;
  }
}
}
