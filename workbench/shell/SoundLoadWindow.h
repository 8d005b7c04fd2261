// The progress window of a sound file that takes a while to load: after a
// moment without the load ending, a window over the workbench shows how far
// it has come, the time spent and left, and a Cancel button, so the
// workbench never sits frozen without a sign. Cancel ends the load and the
// sound loaded before stays.
#pragma once

#include "audio/AudioHandlerHost.h"

#include <chrono>

// How long a load runs before its progress window shows.
constexpr std::chrono::milliseconds kSoundLoadMoment{250};

// What the audio host makes for each load: a progress window shown over the
// load's parent once the load has run for `moment`.
SoundLoadProgressMaker soundLoadWindows(std::chrono::milliseconds moment = kSoundLoadMoment);
