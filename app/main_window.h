// The main window's procedure and the one Demo of the run.
#pragma once

#include "app/demo.h"
#include "platform/window.h"

// The one Demo, from its creation in WinMain to its deletion there; null otherwise.
extern Demo* theDemo;

// Escape released destroys the window; its destruction asks the message loop to end.
LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
