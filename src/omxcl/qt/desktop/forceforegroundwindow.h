#pragma once

class QWindow;

// Brings a top-level window of the program to the front and gives it the
// keyboard focus. A null or destroyed window does nothing.
void forceForegroundWindow(QWindow* window);
