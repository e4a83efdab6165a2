// The runner's user agents: answers from a definition, or a person at a terminal.
#ifndef _WIN32
#include "user_agent.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace xo::runner {
namespace {

using winapi::ControlInfo;
using winapi::DialogInfo;
using winapi::DialogSession;

// toupper is given each byte as unsigned char, because a negative char value would be undefined
// there. Only the names from the dialog's list pass through here, so a parameter name in the
// answers has to be in capitals to match.
std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

// A line of the parameter list is the name, a tab and the value. A line without a tab counts as a
// name alone.
std::string lineName(const std::string& item) {
  size_t tab = item.find('\t');
  return tab == std::string::npos ? item : item.substr(0, tab);
}

// The split is at the first tab, so later tabs stay part of the value.
std::string lineValue(const std::string& item) {
  size_t tab = item.find('\t');
  return tab == std::string::npos ? std::string() : item.substr(tab + 1);
}

// A TIMESTAMP parameter shows the form yyyy-mm-dd hh:mm:ss.fff, with or without a value.
bool looksLikeTimestamp(const std::string& text) {
  // The length is tested first, which keeps the fixed positions in range. Only the punctuation is
  // looked at, so the bare form "yyyy-mm-dd hh:mm:ss.fff" passes as well as a filled-in value.
  return text.size() == 23 && text[4] == '-' && text[7] == '-' && text[10] == ' ' &&
         text[13] == ':' && text[16] == ':' && text[19] == '.';
}

// Turns an answer into the text typed into the edit field. A real number goes through
// parameterText, and one it has no text for becomes an empty text.
std::string naturalText(const NaturalValue& value) {
  switch (value.kind) {
    case NaturalValue::Kind::Integer:
      return formatInteger(value.integer);
    case NaturalValue::Kind::Real: {
      std::string error;
      return parameterText(2, value, error).value_or("");
    }
    default:
      return value.text;
  }
}

// Drops the ampersand that marks a shortcut key, and keeps one of a doubled pair: "&User name:"
// becomes "User name", "A && B" becomes "A & B".
std::string withoutMnemonic(std::string text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size() && text[i + 1] != '&')
      continue;
    out += text[i];
  }
  // The prompts add their own ": ", so the label's closing colon and spaces go.
  while (!out.empty() && (out.back() == ':' || out.back() == ' '))
    out.pop_back();
  return out;
}

// The low five bits of a static control's style are its type. Types up to SS_RIGHT are plain left,
// centred or right text, which leaves out icons and frames.
bool isLabel(const ControlInfo& c) {
  return c.className == "STATIC" && !c.text.empty() && (c.style & 0x1F) <= SS_RIGHT && c.visible;
}

// The label a person reads for a control: a static text on the same line to its left, or the
// control's own text.
std::string labelOf(const DialogInfo& info, const ControlInfo& control) {
  if (control.isCheckBox())
    return withoutMnemonic(control.text);
  const ControlInfo* best = nullptr;
  // Takes the candidate furthest to the right that still starts left of the control, which is the
  // nearest label. On equal places the first one in the dialog wins.
  for (const ControlInfo& c : info.controls) {
    // A label may sit up to 6 units higher or lower than its field and still count as the same
    // line.
    if (!isLabel(c) || c.x >= control.x || std::abs(c.y - control.y) > 6)
      continue;
    if (best == nullptr || c.x > best->x)
      best = &c;
  }
  // With no label beside it a control is named by its id, such as "Field 4300".
  return best ? withoutMnemonic(best->text) : "Field " + std::to_string(control.id);
}

// Masks out the icon and default button flags, so that the result compares directly with MB_OK,
// MB_YESNO and the like.
int messageBoxKind(UINT type) {
  return static_cast<int>(type & MB_TYPEMASK);
}

}  // namespace

// ---- AnswerAgent ----

void AnswerAgent::giveUp(DialogSession& dialog, const std::string& why, bool byAnswers) {
  // Only the first reason is kept, so trouble that follows from cancelling does not hide the
  // cause.
  if (log_.givenUp.empty()) {
    log_.givenUp = why;
    log_.givenUpByAnswers = byAnswers;
  }
  // Cancel is tried first, as a person would press it. A dialog still open after that is closed
  // outright.
  if (!dialog.ended())
    dialog.click(IDCANCEL);
  if (!dialog.ended())
    dialog.close();
}

void AnswerAgent::logon(DialogSession& dialog) {
  // The count lasts as long as the agent, so one agent object serves one logon.
  if (++logonDialogs_ > 1) {
    giveUp(dialog, "the server refused the logon");
    return;
  }
  DialogInfo info = dialog.info();
  const ControlInfo* user = info.control(dialog_ids::LogonUser);
  // The user in the answers wins over the one the dialog already shows. A missing control counts
  // as an empty text.
  std::string userText = answers_.user.value_or(user ? user->text : "");
  if (userText.empty()) {
    giveUp(dialog, "no user for the logon dialog", true);
    return;
  }
  // Stays null both when no variable is named and when the named one is not set. A variable set to
  // nothing gives an empty text, which is typed as it is.
  const char* password = nullptr;
  if (answers_.passwordEnv && !answers_.passwordEnv->empty())
    password = std::getenv(answers_.passwordEnv->c_str());
  if (password == nullptr) {
    giveUp(dialog,
           answers_.passwordEnv && !answers_.passwordEnv->empty()
               ? "no password: the environment variable " + *answers_.passwordEnv +
                     " is not set (or run with --interactive)"
               : "no password: name its environment variable in passwordEnv, or run "
                 "with --interactive",
           true);
    return;
  }
  dialog.type(dialog_ids::LogonUser, userText);
  dialog.type(dialog_ids::LogonPassword, password);
  // Without a server in the answers the dialog keeps the one it shows.
  if (answers_.server)
    dialog.type(dialog_ids::LogonServer, *answers_.server);
  dialog.click(IDOK);
}

void AnswerAgent::parameters(DialogSession& dialog) {
  if (++parameterDialogs_ > 1) {
    giveUp(dialog, "the parameter prompt came back a second time");
    return;
  }
  DialogInfo info = dialog.info();
  const ControlInfo* list = info.control(dialog_ids::ParamList);
  if (list == nullptr) {
    giveUp(dialog, "the parameter prompt has no parameter list");
    return;
  }
  // These are the lines as they stood before the first update. The matching and the error texts
  // below use this copy.
  std::vector<std::string> items = list->items;
  std::vector<bool> used(items.size(), false);
  for (const auto& [name, value] : answers_.parameters) {
    int line = -1;
    for (size_t i = 0; i < items.size(); ++i) {
      // A name longer than 25 characters is compared by its first 25 only, so a 30-character name
      // matches its shortened line. The first matching line is taken.
      std::string shown = upper(lineName(items[i]));
      // The list shows names cut to 25 characters.
      if (shown == name || (shown.size() == 25 && name.compare(0, 25, shown) == 0)) {
        line = static_cast<int>(i);
        break;
      }
    }
    // An unknown name ends the run before OK is pressed, and the message lists the names the
    // procedure does have.
    if (line < 0) {
      std::string names;
      for (const auto& item : items)
        names += (names.empty() ? "" : ", ") + lineName(item);
      giveUp(dialog,
             answers_.parameterPaths[name] + ": the procedure has no parameter " + name +
                 " (it has: " + names + ")",
             true);
      return;
    }
    std::string text;
    // The form of the value shown is the only sign of a parameter's type here, and a timestamp has
    // to be typed in that same form.
    if (looksLikeTimestamp(lineValue(items[static_cast<size_t>(line)]))) {
      std::string error;
      auto stamp = parameterText(11, value, error);
      if (!stamp) {
        giveUp(dialog, answers_.parameterPaths[name] + ": " + error, true);
        return;
      }
      text = *stamp;
    } else {
      text = naturalText(value);
    }
    // The line is selected first, because the edit field and the update button do not say which
    // parameter they are for.
    dialog.select(dialog_ids::ParamList, line);
    dialog.type(dialog_ids::ParamEdit, text);
    dialog.click(dialog_ids::ParamUpdate);
    used[static_cast<size_t>(line)] = true;
  }
  // Pressing OK can bring up a message box while click is still running. onMessageBox then stores
  // the parameter number here, so an older number is cleared first.
  invalidParameter_ = 0;
  dialog.click(IDOK);
  if (!dialog.ended()) {
    // The number in the message counts from 1: "Parameter Number 3 is invalid." names items[2].
    // Zero or a number past the list gives "?".
    std::string name =
        invalidParameter_ > 0 && static_cast<size_t>(invalidParameter_) <= items.size()
            ? lineName(items[static_cast<size_t>(invalidParameter_ - 1)])
            : std::string("?");
    giveUp(dialog, "no valid value for parameter " + name + " (give it under \"parameters\")",
           true);
  }
}

// Chosen by template name, not by caption. A dialog with no known template is given up, since
// there is nobody to answer it.
void AnswerAgent::onDialog(DialogSession& dialog) {
  DialogInfo info = dialog.info();
  if (info.templateName == "SQL_SERVER_DLG")
    logon(dialog);
  else if (info.templateName == "SP_INPUTS_DLG")
    parameters(dialog);
  else if (info.templateName == "FETCH_OPTIONS_DLG")
    dialog.click(IDOK);  // the options as the command line gave them
  else
    giveUp(dialog, "unexpected dialog \"" + info.caption + "\"");
}

int AnswerAgent::onMessageBox(const winapi::MessageBoxInfo& box) {
  int kind = messageBoxKind(box.type);
  // This test comes first, so an OK box without an owner window is also logged as a logon error
  // and does not reach the number search below.
  if (box.caption == "Login Error" || (kind == MB_OK && box.owner == nullptr)) {
    log_.loginErrors.push_back(box.text);
    return IDOK;
  }
  log_.messages.push_back(box.caption + ": " + box.text);
  if (kind == MB_YESNO)
    return answers_.proceedRowCount.value_or(true) ? IDYES : IDNO;
  if (kind == MB_YESNOCANCEL)
    // No would reopen the options dialog and count again: a script that does not want to
    // proceed cancels.
    return answers_.proceedTableCount.value_or(true) ? IDYES : IDCANCEL;
  if (kind == MB_OK) {
    // "Parameter Number %d is invalid."
    size_t at = box.text.find_first_of("0123456789");
    if (at != std::string::npos)
      invalidParameter_ = std::atoi(box.text.c_str() + at);
    return IDOK;
  }
  // Other sets of buttons have no answer here, and 0 is the id of no button.
  return 0;
}

// ---- TerminalAgent ----

void TerminalAgent::write(const std::string& text) {
  // write may take only part of the text, so the loop goes on from where it stopped. An error
  // drops the rest without a report.
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(out_, text.data() + done, text.size() - done);
    if (n <= 0)
      return;
    done += static_cast<size_t>(n);
  }
}

// The prompt is written after echo is off, so nothing typed ahead of it shows in clear.
bool TerminalAgent::readLine(const std::string& prompt, std::string& line, bool masked) {
  line.clear();
  termios saved{};
  bool restore = false;
  // The terminal's settings are touched only for a masked line, and only when the input is a
  // terminal. Piped input is read as it comes.
  if (masked && isatty(in_) && tcgetattr(in_, &saved) == 0) {
    termios quiet = saved;
    // With ICANON off the bytes arrive one at a time, so a star can follow each key. The terminal
    // then no longer handles backspace, and the loop below has to.
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
    // A read waits for one byte, with no time limit.
    quiet.c_cc[VMIN] = 1;
    quiet.c_cc[VTIME] = 0;
    restore = tcsetattr(in_, TCSANOW, &quiet) == 0;
  }
  write(prompt);
  bool ok = false;
  for (;;) {
    char c = 0;
    ssize_t n = ::read(in_, &c, 1);
    if (n <= 0)
      break;
    if (c == '\n' || c == '\r') {
      ok = true;
      break;
    }
    // Delete and backspace both remove the last byte, and "\b \b" wipes its star. An unmasked line
    // is left to the terminal's own editing.
    if (masked && (c == 0x7f || c == 0x08)) {
      if (!line.empty()) {
        line.pop_back();
        if (restore)
          write("\b \b");
      }
      continue;
    }
    line += c;
    if (masked && restore)
      write("*");
  }
  if (restore) {
    // The saved settings go back however the loop ended, and the line break replaces the one that
    // was not echoed.
    tcsetattr(in_, TCSANOW, &saved);
    write("\n");
  }
  // A last line without a line break still counts. Only an end of input with nothing read is a
  // failure, while a bare Enter is a valid empty answer.
  return ok || !line.empty();
}

// The end of the input is thrown as a std::string. onDialog and onMessageBox catch it, so the
// forms between them need no checks.
std::string TerminalAgent::ask(const std::string& prompt, bool masked) {
  std::string line;
  if (!readLine(prompt, line, masked))
    throw std::string("end of input");
  return line;
}

// Sends only the values that were entered, each by select, type and update. OK is pressed by
// onDialog afterwards.
void TerminalAgent::parameterForm(DialogSession& dialog) {
  DialogInfo info = dialog.info();
  const ControlInfo* list = info.control(dialog_ids::ParamList);
  std::vector<std::string> items = list ? list->items : std::vector<std::string>();
  write("Values (Enter keeps the value shown):\n");
  for (size_t i = 0; i < items.size(); ++i) {
    std::string value = ask("  " + lineName(items[i]) + " [" + lineValue(items[i]) + "]: ");
    if (value.empty())
      continue;
    dialog.select(dialog_ids::ParamList, static_cast<int>(i));
    dialog.type(dialog_ids::ParamEdit, value);
    dialog.click(dialog_ids::ParamUpdate);
  }
}

void TerminalAgent::genericForm(DialogSession& dialog) {
  DialogInfo info = dialog.info();
  for (const ControlInfo& c : info.controls) {
    if (!c.visible || !c.enabled)
      continue;
    if (c.isEdit()) {
      // A password's current text is not shown in the prompt, and an empty entry is typed too, so
      // it replaces what the field held. An empty entry for a plain field keeps its value.
      bool masked = (c.style & ES_PASSWORD) != 0;
      std::string label = labelOf(info, c);
      std::string prompt =
          "  " + label + (masked || c.text.empty() ? "" : " [" + c.text + "]") + ": ";
      std::string value = ask(prompt, masked);
      if (!value.empty() || masked)
        dialog.type(c.id, value);
    } else if (c.isCheckBox()) {
      std::string answer = ask("  [" + std::string(c.checked() ? "x" : " ") + "] " +
                               labelOf(info, c) + " (y/n, Enter keeps): ");
      // An answer other than y or n leaves the box as it is.
      if (answer == "y" || answer == "Y")
        dialog.setChecked(c.id, true);
      else if (answer == "n" || answer == "N")
        dialog.setChecked(c.id, false);
    }
  }
}

void TerminalAgent::onDialog(DialogSession& dialog) {
  try {
    // A dialog that refuses its values stays open after OK, so the form is shown again with the
    // values read afresh, at most ten times.
    for (int round = 0; round < 10 && !dialog.ended(); ++round) {
      DialogInfo info = dialog.info();
      write("\n== " + info.caption + " ==\n");
      if (info.templateName == "SP_INPUTS_DLG")
        parameterForm(dialog);
      else
        genericForm(dialog);
      std::string choice = ask("Enter for OK, c to cancel: ");
      if (choice == "c" || choice == "C") {
        log_.givenUp = "cancelled at the terminal";
        dialog.click(IDCANCEL);
      } else {
        dialog.click(IDOK);
      }
    }
  } catch (const std::string& why) {
    log_.givenUp = why;
  }
  // Reached with the dialog open when the input ended or the rounds ran out.
  if (!dialog.ended())
    dialog.click(IDCANCEL);
  if (!dialog.ended())
    dialog.close();
}

int TerminalAgent::onMessageBox(const winapi::MessageBoxInfo& box) {
  if (box.caption == "Login Error")
    log_.loginErrors.push_back(box.text);
  else
    log_.messages.push_back(box.caption + ": " + box.text);
  write("\n[" + box.caption + "] " + box.text + "\n");
  int kind = messageBoxKind(box.type);
  try {
    // The break statements below leave only the switch, so an answer that is not understood asks
    // the question again.
    for (;;) {
      switch (kind) {
        case MB_YESNO: {
          std::string a = ask("(y)es or (n)o: ");
          if (a == "y" || a == "Y")
            return IDYES;
          if (a == "n" || a == "N")
            return IDNO;
          break;
        }
        case MB_YESNOCANCEL: {
          std::string a = ask("(y)es, (n)o or (c)ancel: ");
          if (a == "y" || a == "Y")
            return IDYES;
          if (a == "n" || a == "N")
            return IDNO;
          if (a == "c" || a == "C")
            return IDCANCEL;
          break;
        }
        case MB_OKCANCEL: {
          std::string a = ask("Enter for OK, c to cancel: ");
          return a == "c" || a == "C" ? IDCANCEL : IDOK;
        }
        default:
          ask("Press Enter: ");
          return IDOK;
      }
    }
  } catch (const std::string& why) {
    // With no more input the box gets its own default button.
    return winapi::defaultMessageBoxButton(box.type);
  }
}

}  // namespace xo::runner
#endif
