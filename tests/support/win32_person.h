// Whether someone sits in front of a Win32 test program's dialogs and message boxes.
//
// Natively the stand-in decides it: without a user agent a dialog cannot be created
// (DialogBoxParamA returns -1 and the procedure never runs) and a message box answers its
// default button. Win32 test programs behave the same, so that the same test sources mean the
// same on both platforms and no test waits for a person who is not there: every test program
// built with xo_test() has user32's DialogBoxParamA and MessageBoxA routed through here from
// its start. While a person is set (ScriptedUser on Windows sets itself), dialogs are real
// windows made from their templates and message boxes are answered by the person.
#pragma once

#include <windows.h>

namespace xo::test::win32 {

class Person {
 public:
  virtual ~Person() = default;
  // The button pressed in a message box of this caption, text and type.
  virtual int messageBox(HWND owner, const char* text, const char* caption, UINT type) = 0;
};

// nullptr: nobody. Returns the person before.
Person* setPerson(Person* person);

// The default button of a message box of `type` and whether `button` is one of its buttons.
int defaultButton(UINT type);
bool hasButton(UINT type, int button);

}  // namespace xo::test::win32
