/*
 * The Oracle Call Interface, version 7, as the driver uses it: the sixteen functions of
 * OCIW32 and the two 64-byte data areas they work on. Written from the documented
 * prototypes and data area descriptions; shared by the driver and by our stand-in server
 * (ociw32/), so both sides agree on every width and place.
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

/* Logon and cursor data areas: 64 bytes each, laid out as Oracle documents the cursor data
 * area (a logon area has the same shape). The places are those of a 32-bit client; on a
 * 64-bit build rcsp is 8 bytes at 48 and the filler shorter, so the area stays 64 bytes. */
typedef struct Cda_Def {
  sb2 v2_rc;  /* 0: version 2 return code */
  ub2 ft;     /* 2: SQL function code */
  ub4 rpc;    /* 4: rows processed */
  ub2 peo;    /* 8: parse error offset */
  ub1 fc;     /* 10: OCI function code */
  ub1 rcs1;   /* 11: filler */
  ub2 rc;     /* 12: return code */
  ub1 wrn;    /* 14: warning flags */
  ub1 flg;    /* 15: reserved flags */
  sword rcs3; /* 16: reserved */
  struct {    /* 20: ROWID of the last row processed */
    struct {
      ub4 table_block; /* 20: the table's first block */
      ub2 partition;   /* 24 */
      ub1 table;       /* 26: the table's number */
    } rd;
    ub4 block; /* 28: the row's block */
    ub2 row;   /* 32: the row's place in its block */
  } rid;
  sword ose;  /* 36: operating system's error code */
  ub1 chk;    /* 40 */
  void* rcsp; /* 44: the library's own */
  ub1 filler[sizeof(void*) == 8 ? 8 : 16];
} Cda_Def;

typedef Cda_Def Lda_Def;

#ifdef __cplusplus
static_assert(sizeof(Cda_Def) == 64, "cursor data area is 64 bytes");
static_assert(offsetof(Cda_Def, rpc) == 4, "rows processed at byte 4");
static_assert(offsetof(Cda_Def, rc) == 12, "return code at byte 12");
static_assert(offsetof(Cda_Def, rid) == 20 && offsetof(Cda_Def, rid.block) == 28 &&
                  offsetof(Cda_Def, rid.row) == 32,
              "ROWID at bytes 20 to 35");
static_assert(offsetof(Cda_Def, ose) == 36 && offsetof(Cda_Def, chk) == 40, "ose, chk");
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
  OCI7_EXT_CHAR = 96,  /* fixed length, blank-padded */
  OCI7_EXT_CHARZ = 97, /* blank-padded, NUL-terminated */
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
