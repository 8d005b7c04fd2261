#include "services/wx/WindowFront.h"

#include <wx/toplevel.h>

void showInFront(wxTopLevelWindow& window)
{
    window.Show();
    window.Raise();
    // Pending calls go with the window when it is destroyed first.
    window.CallAfter(
        [&window]
        {
            if (window.IsShown())
                window.Raise();
        });
}
