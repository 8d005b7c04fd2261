// The marks a pin view of the canvas carries: the analyser windows set theirs
// on the pin their tap probes.
#pragma once

// Probe marks of a pin view: bit 1 always, 2 spectrum analyser, 4 oscilloscope.
enum PinMark : int
{
    kMarkBase = 1,
    kMarkAnalyser = 2,
    kMarkScope = 4,
};
