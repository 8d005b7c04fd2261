// Ctrl+Z in a one-line text field of the designer's own text (a number):
// each press takes back one key's change, down to what the program last put
// in. GTK 3's text fields keep no undo of their own, and the workbench's
// windows pass every other Ctrl+Z on to the effect's Undo. A field that
// shows a file's text has it through its RawTextField (Undo::Keys). GUI
// thread only.
#pragma once

class wxTextCtrl;

// Gives the field its undo for as long as it lives. Text the program puts
// in (a dialog filling its fields again) starts a new history: Ctrl+Z never
// goes back past it.
void enableTypingUndo(wxTextCtrl& field);
