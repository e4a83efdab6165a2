/*
 * The German language module of the driver: its texts, dialogs and bitmaps are in
 * q4r8n2de.rc; this function tells the driver which resource layout the module carries.
 * A translation for another language copies this folder, renames it after the language
 * setting's first two letters and translates the texts of the script.
 */
#include <windows.h>

#include "resources/resource_ids.h"

extern "C" DWORD WINAPI GetResDllVersion(void) {
  return LANGUAGE_MODULE_VERSION;
}
