// A text cut to the room it is drawn in, whatever draws it: the canvas's
// boxes measure with the toolkit's font, the panel's labels with the kit's.
#pragma once

#include <functional>
#include <string>

// The width a text takes as drawn, in pixels.
using TextWidth = std::function<int(const std::string&)>;

// The text as it fits in room pixels: whole, or its longest start that fits
// with "…" after it, cut between whole UTF-8 characters, never inside a
// written-out byte ("\xE9"), and without the blanks before the "…" (empty
// when not even the "…" fits). The longest start is searched by halving:
// the text is measured a number of times that grows with the logarithm of
// its length (a name of 10,000 characters about 16 times), not once a
// character.
std::string fittedText(const std::string& text, int room, const TextWidth& width);
