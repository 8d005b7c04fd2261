// Real key presses under an X server: the keyboard focus given to a
// top-level window and keys sent through the XTest extension, so that the
// toolkit meets them as it meets a hand on the keyboard (its key hooks, the
// focused control, the menus' accelerators); a real click of the pointer,
// which a window manager meets as a hand's. And a wait that runs the
// toolkit's events until a condition holds, never for a fixed time.
//
//   ASSERT_TRUE(wxtest::focusWindow(*dialog));
//   ASSERT_TRUE(wxtest::pressKeys("ctrl+o"));
//   EXPECT_TRUE(wxtest::runUntil([&] { return opened; }));
#pragma once

#include <functional>
#include <string>

class wxWindow;

namespace wxtest
{

// Gives the window's top-level window the X keyboard focus (no window
// manager does it under Xvfb) and runs the events until the toolkit has
// seen it; false without XTest or when the toolkit never saw the focus.
bool focusWindow(wxWindow& window);
// Presses the keys of a combination in turn and releases them in reverse
// ("ctrl+w", "ctrl+shift+a", "F5", "Escape", "space": X key names, with
// ctrl, shift and alt for the left modifiers). False without XTest or for
// a name the server has no key for.
bool pressKeys(const std::string& combination);
// Moves the pointer to a point of the screen and clicks the left button
// there, a click of its own as a hand's two clicks a while apart: near the
// point of one of its last clicks it first waits, by the server's clock,
// until the toolkit can no longer take the press for the second or third
// of a double or triple click. False without XTest.
bool clickAt(int x, int y);
// Runs the toolkit's events (inside a modal dialog's loop too) until the
// condition holds; false when it did not within the limit.
bool runUntil(const std::function<bool()>& condition, int limitMs = 10000);

} // namespace wxtest
