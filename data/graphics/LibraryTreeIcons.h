// The 16 x 16 icons of the module library's and the plug-in manager's trees,
// drawn into the Graphics folder: a folder, a mono and a stereo module, an
// effect file, and an effect file not published as a plug-in.
#pragma once

#include <string>

// Draws the icons below graphicsDir ("System/tree-*.png"); the number of
// pictures written, or -1 when one could not be written.
int drawLibraryTreeIcons(const std::string& graphicsDir);
