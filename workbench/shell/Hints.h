// One-time hints: a message with "Don't show this hint again"; ticking it
// switches the hint off for good through its bit of the "BugOff" setting.
#pragma once

enum HintId : int
{
    HINT_VOLUME_WARNING = 0,
    HINT_WELCOME = 1,
    HINT_ANALYSER = 3,
    HINT_SCOPE = 4,
};

// The hint's text ("" for a number without one).
const char* hintText(HintId n);
// Shows hint n unless it is switched off; switches it off when the box is ticked.
void showHint(HintId n);
