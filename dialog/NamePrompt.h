// The small modal prompt (dialog 135) that asks for one line of text, such as
// the name of a new preset.
#pragma once

#include <windows.h>

// Shows dialog 135 from `instance` over `parent` with that caption and prompt,
// the edit box holding text's current contents and taking at most capacity - 1
// characters. On OK the typed text, terminated, replaces `text` and the answer
// is true; Cancel, a capacity below 1 and a dialog that cannot be shown leave
// `text` as it was and answer false.
bool promptForText(HWND parent, HINSTANCE instance, char* text, int capacity, const char* prompt,
                   const char* caption);
