// The About box (dialog 118): the product's picture with the credits
// scrolling slowly through a panel; a click, the space bar or Enter close it.
#pragma once

#include <windows.h>

// Runs the box modally, owned by parent, its picture loaded from instance;
// answers the dialog's result, which the About selector ignores.
INT_PTR showAboutBox(HWND parent, HINSTANCE instance);

// Starts closing the open box: ticks and paints stop doing anything, its
// parts are freed and the dialog ends with 1.
void closeAboutBox(HWND window);
