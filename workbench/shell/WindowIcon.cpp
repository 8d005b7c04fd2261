#include "workbench/shell/WindowIcon.h"

#include "services/Installation.h"

#include <string>
#include <wx/image.h>
#include <wx/log.h>

const wxIconBundle& windowSDXIcon()
{
    // Read once: every window of the workbench shares it.
    static const wxIconBundle icons = []
    {
        wxIconBundle bundle;
        wxLogNull quiet; // a damaged picture leaves its size out
        for (const int size : {16, 32, 48, 64})
        {
            const std::string file = findGraphicFile("System/windowSDXIcon-" + std::to_string(size) + ".png");
            wxImage image;
            if (!file.empty() && image.LoadFile(wxString::FromUTF8(file), wxBITMAP_TYPE_PNG))
            {
                wxIcon icon;
                icon.CopyFromBitmap(wxBitmap(image));
                bundle.AddIcon(icon);
            }
        }
        return bundle;
    }();
    return icons;
}
