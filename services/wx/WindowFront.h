// The workbench's floating windows in front of the main frame: one brought
// forward when it opens or is asked for again takes the keyboard, and the
// ones that ask to stay above stay over the main frame when the main frame
// takes the keyboard back. GUI thread only.
#pragma once

class wxTopLevelWindow;

// Shows the window and raises it over every window of the workbench, giving
// it the keyboard: at once (without a window manager nobody else raises it
// or gives it the focus) and once more when the toolkit's events next run (a
// window manager may map it only then). Windows that float over the main
// frame ask to stay above, so that one opened from another lies on top of it
// under a window manager too; such a window is tied to no parent window (a
// window manager keeps a window tied to a parent with that parent, under
// the others).
void showInFront(wxTopLevelWindow& window);

// Whenever the main window is activated (a click in it gives it the
// keyboard, and without a window manager the toolkit raises it for that),
// the shown windows that ask to stay above are put back over it, in the
// order they were last brought forward, without taking the keyboard: what a
// window manager does for them, done where none runs.
void keepFloatingWindowsOver(wxTopLevelWindow& main);
