/*
 * Looks up the text of each hint number and shows that hint in a message with a checkbox, unless
 * the preferences have switched it off; ticking the box switches that hint off for good.
 */
#include "workbench/shell/Hints.h"

#include "services/Messages.h"
#include "services/Preferences.h"

const char* hintText(HintId n)
{
    // Only the four HintId values have a case, so any other number, such as 2, which has no
    // enumerator, falls through to the empty text below.
    switch (n)
    {
    case HINT_VOLUME_WARNING:
        return "Warning: while creating your own effects, we highly recommend you audition them initially at "
               "a "
               "LOW LISTENING VOLUME, until you are sure your effect design is stable. Effects containing "
               "resonant filters or feedback loops can sometimes generate very high volumes.";
    case HINT_WELCOME:
        return "Welcome to the Sonadrix workbench! This graphical editor lets you build and modify effects "
               "using "
               "an extensive library of DSP building blocks. We recommend you start by following the simple "
               "tutorials included in the user manual. These are designed to be quick to complete, while "
               "teaching you every major workbench feature. Have fun!";
    case HINT_ANALYSER:
        // Many window managers (openbox, Xfce) keep Alt-click for moving
        // windows, so the menu's route is named too.
        return "Alt-click on any pin to start the Spectrum Analyser, or right-click the pin and choose "
               "Connect to > Spectrum Analyser (where your window manager takes Alt-click for itself)";
    case HINT_SCOPE:
        return "Shift-click on any pin to start the Oscilloscope";
    }
    return "";
}

void showHint(HintId n)
{
    // A switched-off hint returns before any window opens, so calling showHint again costs nothing
    // once the hint is dismissed.
    if (isHintSuppressed(n))
        return;
    // According to the header, a true answer means the box was ticked; closing without ticking
    // leaves the hint on, and it shows again next time.
    if (askWithCheckbox(hintText(n), "Sonadrix Hint", "Don't show this hint again", true, false, true))
        setHintSuppressed(n, true);
}
