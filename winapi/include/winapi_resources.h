/*
 * The resource table of a module built for a platform that is not Windows.
 *
 * tools/rcc compiles a module's resource script into one constant table of this form and
 * exports it from the module under the name `winapi_module_resources`. The stand-in's
 * resource services (LoadStringA, FindResourceA and the dialog manager) look the symbol up
 * in the module they are given, so each module carries its own texts, dialog templates,
 * bitmaps and version block, as a Windows module carries them in its resource section.
 *
 * Two views of the same script are kept:
 *  - decoded records (strings in the ANSI code page, dialog templates with their controls),
 *    which the string loader and the dialog manager use directly;
 *  - the resources as Windows stores them (`WinapiRawResource`: RT_STRING blocks, RT_DIALOG
 *    DLGTEMPLATE/DLGTEMPLATEEX bytes, RT_BITMAP without the file header, RT_VERSION), which
 *    FindResourceA/LoadResource/LockResource/SizeofResource hand out, so code that reads a
 *    resource's bytes sees on both platforms what windres would have produced.
 *
 * Resource names: `name` is NULL for a numeric id; named resources are stored in upper case
 * and compared without regard to case, as on Windows.
 */
#ifndef XO_WINAPI_RESOURCES_H
#define XO_WINAPI_RESOURCES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define WINAPI_RESOURCES_SYMBOL "winapi_module_resources"
#define WINAPI_RESOURCES_FORMAT 1

typedef struct WinapiStringResource {
  uint16_t id;
  uint16_t length;  /* characters, without the terminator */
  const char* text; /* ANSI (code page 1252), NUL-terminated */
} WinapiStringResource;

typedef struct WinapiControlTemplate {
  const char* className; /* "BUTTON", "EDIT", "STATIC", "LISTBOX", "COMBOBOX", "SCROLLBAR" or a
                            registered class name as written in the script */
  const char* text;      /* "" when the control has none */
  int32_t id;            /* as the template stores it: 16 bits for DIALOG, 32 bits for DIALOGEX */
  uint32_t style; /* complete style, with the statement's defaults, WS_CHILD and WS_VISIBLE */
  uint32_t exStyle;
  int16_t x, y, cx, cy; /* dialog units */
} WinapiControlTemplate;

typedef struct WinapiDialogResource {
  const char* name; /* upper case, or NULL when `id` names the template */
  uint16_t id;
  uint16_t isEx; /* 1 for DIALOGEX */
  uint32_t style;
  uint32_t exStyle;
  int16_t x, y, cx, cy;
  const char* caption;  /* "" when none */
  const char* fontName; /* "" when the template has no FONT */
  uint16_t fontSize;    /* points */
  uint16_t controlCount;
  const WinapiControlTemplate* controls;
} WinapiDialogResource;

typedef struct WinapiRawResource {
  uint16_t typeId; /* RT_* value; 0 when `typeName` names the type */
  const char* typeName;
  uint16_t id;
  const char* name; /* upper case, or NULL when `id` names the resource */
  uint16_t language;
  uint32_t size;
  const unsigned char* data;
} WinapiRawResource;

typedef struct WinapiModuleResources {
  uint32_t format; /* WINAPI_RESOURCES_FORMAT */
  uint32_t stringCount;
  const WinapiStringResource* strings; /* ascending ids */
  uint32_t dialogCount;
  const WinapiDialogResource* dialogs;
  uint32_t rawCount;
  const WinapiRawResource* raw;
} WinapiModuleResources;

#ifdef __cplusplus
}
#endif

#endif
