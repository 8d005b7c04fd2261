// Process-wide flags the algorithm canvas raises while it takes an effect
// apart. Meanwhile the front panel ignores the effect's notifications and
// does not redraw: the views are rebuilt once the canvas is done.
// GUI thread only.
#pragma once

// The canvas is deleting modules.
extern bool gDeletingModules;
// The canvas is restoring an undo snapshot.
extern bool gUndoInProgress;
