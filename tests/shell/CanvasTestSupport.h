// The canvas tests' world: a started workbench with a new stereo effect and
// synthetic mouse and key events sent to its canvas.
#pragma once

#include "ShellTestSupport.h"

#include "engine/CompoundModule.h"
#include "workbench/shell/ChildFrame.h"
#include "workbench/shell/DspCanvas.h"

#include <gtest/gtest.h>
#include <wx/image.h>

namespace canvastest
{

enum Mods : int
{
    kNone = 0,
    kShift = 1,
    kAlt = 2,
};

// A workbench with a new stereo effect in its root frame.
class CanvasTest : public ::testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;

    CDspSW* canvas() const { return gRootAlgorithmFrame ? gRootAlgorithmFrame->GetCanvas() : nullptr; }
    CompoundModule* effect() const { return wb->frame()->GetRootEffect(); }
    // Adds a module through the root frame and draws the canvas once (pin rows take their widths).
    ADspModule* add(int typeId, int x, int y);
    ModuleView* viewOf(const ADspModule* m) const { return canvas()->FindView(m); }
    ADspModule* ofType(int typeId) const;

    // Mouse events in canvas coordinates.
    void mouse(wxEventType type, wxPoint at, int mods = kNone, CDspSW* target = nullptr);
    void click(wxPoint at, int mods = kNone);
    void drag(wxPoint from, wxPoint to, int mods = kNone);
    void doubleClick(wxPoint at);
    void key(int code, int mods = kNone);
    // A rendered picture of the whole canvas.
    wxImage picture();

    static wxPoint centre(const AGraphicObj& v) { return {v.x + v.width / 2, v.y + v.height / 2}; }
    static wxPoint title(const ModuleView& v) { return {v.x + 40, v.y + 5}; }

    std::unique_ptr<shelltest::Workbench> wb;
};

// Pixel colour helpers.
bool pixelIs(const wxImage& img, int x, int y, CanvasColour c);
// True when some pixel in the rectangle has the colour.
bool anyPixel(const wxImage& img, const wxRect& r, CanvasColour c);

} // namespace canvastest
