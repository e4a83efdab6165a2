/*
 * The Oracle Call Interface, version 7, as the driver uses it: the sixteen functions of
 * OCIW32 and the two 64-byte data areas they work on. Written from the documented
 * prototypes; shared by the driver and by our stand-in server (ociw32/), so both sides
 * agree on every width. Only the return code (byte 12) and the rows-processed count
 * (byte 4) have a fixed place; the rest of each area belongs to the library.
 */
#ifndef XO_ORACLE_OCI7_H
#define XO_ORACLE_OCI7_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One macro for the calling convention of the OCI functions. */
#if defined(_WIN32)
#define OCI7API __cdecl
#else
#define OCI7API
#endif

/* Export or import of the functions from the library. */
#if defined(_WIN32) && defined(OCIW32_BUILDING)
#define OCI7EXPORT __declspec(dllexport)
#elif defined(OCIW32_BUILDING)
#define OCI7EXPORT __attribute__((visibility("default")))
#else
#define OCI7EXPORT
#endif

typedef unsigned char ub1;
typedef signed char sb1;
typedef uint16_t ub2;
typedef int16_t sb2;
typedef uint32_t ub4;
typedef int32_t sb4;
typedef int sword;
typedef unsigned char text;

/* Logon and cursor data areas: 64 bytes each. */
typedef struct Cda_Def {
  sb2 v2_rc;    /* 0: version 2 return code */
  ub2 ft;       /* 2: SQL function code */
  ub4 rpc;      /* 4: rows processed */
  ub2 peo;      /* 8: parse error offset */
  ub1 fc;       /* 10: OCI function code */
  ub1 rcs1;     /* 11 */
  ub2 rc;       /* 12: return code */
  ub1 wrn;      /* 14: warning flags */
  ub1 rcs2;     /* 15 */
  ub1 priv[48]; /* 16..63: the library's own */
} Cda_Def;

typedef Cda_Def Lda_Def;

#ifdef __cplusplus
static_assert(sizeof(Cda_Def) == 64, "cursor data area is 64 bytes");
static_assert(offsetof(Cda_Def, rpc) == 4, "rows processed at byte 4");
static_assert(offsetof(Cda_Def, rc) == 12, "return code at byte 12");
#endif

/* Host data area passed to orlon. */
#define OCI7_HDA_SIZE 256

/* External data types used with odefin, obndra and oflng. */
enum {
  OCI7_EXT_VARCHAR2 = 1,
  OCI7_EXT_NUMBER = 2,
  OCI7_EXT_INTEGER = 3,
  OCI7_EXT_FLOAT = 4,
  OCI7_EXT_STRING = 5, /* NUL-terminated text */
  OCI7_EXT_LONG = 8,
  OCI7_EXT_LONGRAW = 24,
  OCI7_EXT_UNSIGNED = 68,
  OCI7_EXT_CURSOR = 102
};

/* Internal (column) data types reported by odescr and odessp. */
enum {
  OCI7_TYPE_VARCHAR2 = 1,
  OCI7_TYPE_NUMBER = 2,
  OCI7_TYPE_LONG = 8,
  OCI7_TYPE_ROWID = 11,
  OCI7_TYPE_DATE = 12,
  OCI7_TYPE_RAW = 23,
  OCI7_TYPE_LONGRAW = 24,
  OCI7_TYPE_CHAR = 96,
  OCI7_TYPE_CURSOR = 102,
  OCI7_TYPE_MLSLABEL = 106
};

/* Return codes the callers act on. */
enum {
  OCI7_RC_NO_DATA = 1403,
  OCI7_RC_NULL = 1405,
  OCI7_RC_TRUNCATED = 1406,
  OCI7_RC_END_OF_COLUMNS = 1007,
  OCI7_RC_NOT_OPEN = 1001,
  OCI7_RC_NO_MEMORY = 1019
};

OCI7EXPORT sword OCI7API orlon(Lda_Def* lda, ub1* hda, text* uid, sword uidl, text* pswd,
                               sword pswdl, sword audit);
OCI7EXPORT sword OCI7API ologof(Lda_Def* lda);
OCI7EXPORT sword OCI7API oopen(Cda_Def* cursor, Lda_Def* lda, text* dbn, sword dbnl, sword arsize,
                               text* uid, sword uidl);
OCI7EXPORT sword OCI7API oclose(Cda_Def* cursor);
OCI7EXPORT sword OCI7API oparse(Cda_Def* cursor, text* sqlstm, sb4 sqllen, sword defflg,
                                ub4 lngflg);
OCI7EXPORT sword OCI7API odefin(Cda_Def* cursor, sword pos, ub1* buf, sword bufl, sword ftype,
                                sword scale, sb2* indp, text* fmt, sword fmtl, sword fmtt,
                                ub2* rlen, ub2* rcode);
OCI7EXPORT sword OCI7API odescr(Cda_Def* cursor, sword pos, sb4* dbsize, sb2* dbtype, sb1* cbuf,
                                sb4* cbufl, sb4* dsize, sb2* prec, sb2* scale, sb2* nullok);
OCI7EXPORT sword OCI7API oexec(Cda_Def* cursor);
OCI7EXPORT sword OCI7API oexfet(Cda_Def* cursor, ub4 nrows, sword cancel, sword exact);
OCI7EXPORT sword OCI7API ofen(Cda_Def* cursor, sword nrows);
OCI7EXPORT sword OCI7API ofetch(Cda_Def* cursor);
OCI7EXPORT sword OCI7API oflng(Cda_Def* cursor, sword pos, ub1* buf, sb4 bufl, sword dtype,
                               ub4* retl, sb4 offset);
OCI7EXPORT sword OCI7API ocan(Cda_Def* cursor);
OCI7EXPORT sword OCI7API oerhms(Lda_Def* lda, sb2 rcode, text* buf, sword bufsiz);
OCI7EXPORT sword OCI7API obndra(Cda_Def* cursor, text* sqlvar, sword sqlvl, ub1* progv,
                                sword progvl, sword ftype, sword scale, sb2* indp, ub2* alen,
                                ub2* arcode, ub4 maxsiz, ub4* cursiz, text* fmt, sword fmtl,
                                sword fmtt);
OCI7EXPORT sword OCI7API odessp(Lda_Def* lda, text* objnam, size_t onlen, ub1* rsv1, size_t rsv1ln,
                                ub1* rsv2, size_t rsv2ln, ub2* ovrld, ub2* pos, ub2* level,
                                text** argnm, ub2* arnlen, ub2* dtype, ub1* defsup, ub1* mode,
                                ub4* dtsiz, sb2* prec, sb2* scale, ub1* radix, ub4* spare,
                                ub4* arrsiz);

#ifdef __cplusplus
}
#endif

#endif
