// The workbench's window icon ("windowSDXIcon"): one picture in four sizes,
// "System/windowSDXIcon-<size>.png" (16, 32, 48 and 64 pixels square) in
// the Graphics folder. Answers false when a size could not be written;
// *written counts the pictures that were.
#pragma once

#include <filesystem>

bool drawWindowIcon(const std::filesystem::path& graphicsFolder, int* written);
