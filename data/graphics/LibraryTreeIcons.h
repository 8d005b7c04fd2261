// The module library tree's four 16 x 16 icons, drawn into the Graphics
// folder: a folder, a mono and a stereo module, an effect file.
#pragma once

#include <string>

// Draws the icons below graphicsDir ("System/tree-*.png"); the number of
// pictures written, or -1 when one could not be written.
int drawLibraryTreeIcons(const std::string& graphicsDir);
