// A floating window of the workbench brought in front of the others with
// the keyboard, when it opens and whenever it is asked for again. GUI thread
// only.
#pragma once

class wxTopLevelWindow;

// Shows the window and raises it over every window of the workbench, giving
// it the keyboard: at once (without a window manager nobody else raises it
// or gives it the focus) and once more when the toolkit's events next run (a
// window manager may map it only then). Windows that float over the main
// frame ask to stay above, so that one opened from another lies on top of it
// under a window manager too.
void showInFront(wxTopLevelWindow& window);
