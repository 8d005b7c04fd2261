// The algorithm canvas's pictures, drawn by the graphics generator.
#pragma once

#include <filesystem>

// Writes "System/menu.png", "System/menuSel.png", "System/modBypassOff.png"
// and "System/modBypassOn.png" below the Graphics folder, adding one to
// written for each; false when one could not be written.
bool drawCanvasPictures(const std::filesystem::path& graphicsFolder, int& written);
