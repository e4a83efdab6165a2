// Ids of the test module's resources, shared by its script and the tests.
#ifndef XO_TESTS_WINAPI_TEST_MODULE_IDS_H
#define XO_TESTS_WINAPI_TEST_MODULE_IDS_H

#define IDS_PLAIN 100
#define IDS_ESCAPES 101
#define IDS_LONG 102
#define IDS_EMPTY 103
#define IDS_PERCENT 104
#define IDS_HIGH 117

#define IDD_NUMBERED 300
#define IDC_NAME 1001
#define IDC_SECRET 1002
#define IDC_HIDDEN 1003
#define IDC_FLAG 1004
#define IDC_MANUAL 1005
#define IDC_LIST 1006
#define IDC_APPLY 1007
#define IDC_FRAME 1008
#define IDC_CUSTOM 1009
#define IDC_GROUP 1010

#endif
