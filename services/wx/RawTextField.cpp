#include "services/wx/RawTextField.h"

#include "services/VisibleText.h"

#include <wx/textctrl.h>

RawTextField::RawTextField(wxTextCtrl* field, Lines lines) : mField(field), mLines(lines) {}

void RawTextField::show(const std::string& raw)
{
    mRaw = raw;
    if (!mField)
        return;
    mField->ChangeValue(wxString::FromUTF8(mLines == Lines::Many ? visibleUtf8(raw) : visibleName(raw)));
    // Read back as the toolkit keeps it: a field may store a line end or a
    // character otherwise than it was given, which is no edit of the designer's.
    mShown = mField->GetValue();
}

bool RawTextField::edited() const
{
    return mField && mField->GetValue() != mShown;
}

std::string RawTextField::text() const
{
    return edited() ? mField->GetValue().utf8_string() : mRaw;
}

wxString shownName(std::string_view name)
{
    return wxString::FromUTF8(visibleName(name));
}
