// The toolbar's pictures: 14 tools, each large (32 x 32, "<name>.png") and
// small (24 x 24, "<name>-s.png"), in "System/Toolbar/" of the Graphics
// folder. Answers false when a picture could not be written; *written
// counts the pictures that were.
#pragma once

#include <filesystem>

bool drawToolbarPictures(const std::filesystem::path& graphicsFolder, int* written);
