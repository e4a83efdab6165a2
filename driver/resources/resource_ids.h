/*
 * Identifiers of the driver's resources: string-table texts, dialog controls and the version
 * value a language module must report. Shared by the resource scripts (driver and language
 * modules) and the code, so only #define lines belong here.
 */
#ifndef XO_DRIVER_RESOURCES_RESOURCE_IDS_H
#define XO_DRIVER_RESOURCES_RESOURCE_IDS_H

/* Controls without an id. */
#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

/* Catalogue statements and their clauses. */
#define IDS_LIST_DBA_OBJECTS 100
#define IDS_LIST_ALL_OBJECTS 101
#define IDS_OWNER_NOT_SYS 102
#define IDS_OWNER_SYS 103
#define IDS_STRING_LIMIT 104
#define IDS_JOIN_COUNT 105
#define IDS_ALIAS_BLANK 106
#define IDS_OWNER_LIKE 107
#define IDS_NAME_LIKE 108
#define IDS_TYPE_IN 109
#define IDS_COUNT_DBA_OBJECTS 110
#define IDS_COUNT_ALL_OBJECTS 111
#define IDS_SESSION_DATE_FORMAT 112
#define IDS_SELECT 113
#define IDS_SELECT_BREAK 114

/* Join options: code texts 200 + n, captions 300 + n, operators 400 + join type. */
#define IDS_JOIN_CODE_FIRST 200
#define IDS_JOIN_CAPTION_FIRST 300
#define IDS_JOIN_OPERATOR_FIRST 400

/* Warnings. */
#define IDS_ROW_WARNING 504
#define IDS_ROW_WARNING_CAPTION 505
#define IDS_TABLE_WARNING 506
#define IDS_TABLE_WARNING_CAPTION 507

/* Logon dialog "SQL_SERVER_DLG". */
#define IDC_LOGON_PASSWORD 3100
#define IDC_LOGON_SERVER 3101
#define IDC_LOGON_DATABASE 3103
#define IDC_LOGON_USER 3105

/* Options dialog "FETCH_OPTIONS_DLG". */
#define IDC_OPTIONS_CREATOR 4100
#define IDC_OPTIONS_TABLE_NAME 4101
#define IDC_OPTIONS_COUNT_FIRST 4102
#define IDC_OPTIONS_THRESHOLD 4103
#define IDC_OPTIONS_TABLES 4200
#define IDC_OPTIONS_VIEWS 4201
#define IDC_OPTIONS_SYSTEM_TABLES 4202
#define IDC_OPTIONS_SYNONYMS 4303
#define IDC_OPTIONS_PROCEDURES 4304

/* Parameter dialog "SP_INPUTS_DLG". */
#define IDC_PARAMS_GROUP 102
#define IDC_PARAMS_VALUE 4300
#define IDC_PARAMS_UPDATE 4301
#define IDC_PARAMS_LIST 4302

/* The version a language module's GetResDllVersion must return. */
#define LANGUAGE_MODULE_VERSION 0x06000000

#endif
