/*
 * Exports whose work is not built yet. Each one answers ResultNotSupported and writes
 * nothing, so a host sees plainly that the operation is not available; the dialog procedures
 * handle no message.
 *
 * When a subsystem implements an export, the function moves from here into the subsystem's
 * own file (its declaration stays in driver_api.h), that file joins xodrv32_core through
 * `target_sources(xodrv32_core PRIVATE ...)` in the subsystem folder's CMakeLists.txt, and
 * the export's lines here are deleted. The body runs inside xo::guardExport.
 *
 * Every export is built now; the file stays for the next one.
 */
#include "interface/driver_api.h"
