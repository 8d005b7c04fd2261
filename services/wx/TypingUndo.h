// Ctrl+Z in a one-line text field undoes the typing: each press takes back
// one change, down to what the field showed when the typing began. GTK 3's
// text fields keep no undo of their own, and the workbench's windows pass
// every other Ctrl+Z on to the effect's Undo. GUI thread only.
#pragma once

class wxTextCtrl;

// Gives the field its undo for as long as it lives. Text the program puts
// in (a dialog filling its fields again) starts a new history: Ctrl+Z never
// goes back past it.
void enableTypingUndo(wxTextCtrl& field);

// True while a field's Ctrl+Z puts back an earlier text: the change it
// makes is no typing (a field that keeps what its text stands for takes the
// earlier text back as it stood then).
bool typingUndoUnderway();
