#include "services/wx/TypingUndo.h"

#include "services/wx/RawTextField.h"

#include <memory>
#include <wx/textctrl.h>

void enableTypingUndo(wxTextCtrl& field)
{
    // The field's characters stand for themselves; the follower keeps a
    // record of each change and lives as long as the field.
    auto follower = std::make_shared<RawTextField>();
    follower->attachAs(&field, TextCells::Form::Typed, RawTextField::Undo::Keys);
    field.Bind(wxEVT_DESTROY, [follower](wxWindowDestroyEvent& event) { event.Skip(); });
}
