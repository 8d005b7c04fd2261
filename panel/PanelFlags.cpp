// Process-wide flags of the canvas that the front panel reads.
#include "panel/PanelFlags.h"

bool gDeletingModules = false;
bool gUndoInProgress = false;
