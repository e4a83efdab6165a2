/* Controls of the dialog the user agent is tested on. */
#define IDC_AGENT_NAME 101
#define IDC_AGENT_SECRET 102
#define IDC_AGENT_FLAG 103
#define IDC_AGENT_LIST 104
#define IDC_AGENT_POST_OK 105
#define IDC_AGENT_DISABLED 106
#define IDC_AGENT_HIDDEN 107
#define IDC_AGENT_ASK 108
