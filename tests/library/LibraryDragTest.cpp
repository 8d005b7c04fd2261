// Dragging from the library tree onto an algorithm canvas under Xvfb: a
// real pointer drag from a tree row adds the module at the drop point and a
// text dragged from another window is refused; the payload the tree's drag
// writes for any item, as the canvas's drop target receives it, adds the
// module or nested effect at the drop point; a short or foreign payload
// places nothing.
#include "engine/CompoundModule.h"
#include "workbench/shell/LibraryDragObject.h"
#include "workbench/shell/LibraryItemData.h"
#include "workbench/shell/LibraryPanel.h"

#include "library/LibraryTestSupport.h"
#include "shell/CanvasTestSupport.h"
#include "support/PointerDrag.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace
{

using librarytest::findItem;

using canvastest::CanvasTest;

class LibraryDrag : public CanvasTest
{
  protected:
    // What the tree's drag of the item writes, dropped on the root canvas at the point.
    wxDragResult dragItem(const wxTreeItemId& item, wxPoint at)
    {
        CLibraryPanel* panel = wb->frame()->GetLibraryPanel();
        const CLibraryDragObject source(panel->GetItemData(item));
        std::vector<unsigned char> bytes(source.GetDataSize());
        EXPECT_TRUE(source.GetDataHere(bytes.data()));
        return dropBytes(bytes.data(), bytes.size(), at);
    }
    wxDragResult dropBytes(const void* bytes, size_t size, wxPoint at)
    {
        auto* target = static_cast<DndTgt*>(canvas()->GetDropTarget());
        static_cast<CLibraryDragObject*>(target->GetDataObject())->SetData(size, bytes);
        return target->PlacePayload(at.x, at.y);
    }
    wxTreeCtrl* tree() const { return wb->frame()->GetLibraryPanel()->GetTree(); }
    // A canvas point on the screen, asked while the pointer moves there.
    std::function<wxPoint()> onScreen(wxPoint at)
    {
        return [this, at] { return canvas()->ClientToScreen(canvas()->CalcScrolledPosition(at)); };
    }
    // The middle of an item's row on the screen (the row scrolled into view).
    wxPoint rowOnScreen(const wxTreeItemId& item)
    {
        tree()->EnsureVisible(item);
        shelltest::pump();
        wxRect row;
        EXPECT_TRUE(tree()->GetBoundingRect(item, row, true));
        return tree()->ClientToScreen(row.GetPosition() + wxPoint(row.width / 2, row.height / 2));
    }
};

TEST_F(LibraryDrag, ARealPointerDragFromTheTreeAddsTheModuleAtTheDropPoint)
{
    const size_t before = effect()->getChildren().size();
    const wxTreeItemId item = findItem(tree(), tree()->GetRootItem(), "Stereo Volume");
    ASSERT_TRUE(item.IsOk());
    const wxPoint at{230, 140};
    wb->messages.clear();
    ASSERT_TRUE(wxtest::dragWithPointer({rowOnScreen(item), onScreen(at)})) << "the drag loop did not end";
    shelltest::pump();
    ASSERT_EQ(effect()->getChildren().size(), before + 1) << "the drop did not reach the canvas";
    const ADspModule* volume = effect()->getChildren().back().get();
    EXPECT_EQ(volume->getTypeId(), moduletype::kVolumeSt);
    EXPECT_EQ(volume->getX(), at.x);
    EXPECT_EQ(volume->getY(), at.y);
    EXPECT_NE(viewOf(volume), nullptr);
    EXPECT_TRUE(wb->messages.requests.empty()) << wb->messages.requests.front().text;
}

TEST_F(LibraryDrag, TextDraggedFromAnotherWindowIsRefusedWhereAModuleSpecIsTaken)
{
    const size_t before = effect()->getChildren().size();
    const wxSize screen = wxGetDisplaySize();
    wxtest::DragSourceWindow source(wxPoint(screen.x - 80, screen.y - 80),
                                    [] { return std::make_unique<wxTextDataObject>("Stereo Volume"); });
    shelltest::pump();
    ASSERT_TRUE(wxtest::dragWithPointer({source.pressPoint(), onScreen({200, 100})}));
    EXPECT_TRUE(source.dragged());
    EXPECT_NE(source.result(), wxDragCopy) << "the canvas took the text";
    EXPECT_EQ(effect()->getChildren().size(), before);

    // The same way with the library's payload arrives.
    source.reset(
        []
        {
            const CLibraryItemData item("Stereo Volume", 3);
            return std::make_unique<CLibraryDragObject>(&item);
        });
    ASSERT_TRUE(wxtest::dragWithPointer({source.pressPoint(), onScreen({200, 100})}));
    EXPECT_EQ(source.result(), wxDragCopy);
    ASSERT_EQ(effect()->getChildren().size(), before + 1);
    EXPECT_EQ(effect()->getChildren().back()->getX(), 200);
    EXPECT_EQ(effect()->getChildren().back()->getY(), 100);
}

TEST_F(LibraryDrag, ModulesAndEffectFilesLandAtTheDropPointAndFoldersAddNothing)
{
    shelltest::TempFolder folder;
    const std::string file = folder.file("Inner.pub");
    ASSERT_TRUE(librarytest::writeInnerEffect(file));
    CLibraryPanel* panel = wb->frame()->GetLibraryPanel();
    const wxTreeItemId user = findItem(tree(), tree()->GetRootItem(), "User Effects");
    const wxTreeItemId effectItem = panel->AddEffectItem(user, "Inner.pub", file);

    const size_t before = effect()->getChildren().size();
    EXPECT_EQ(dragItem(findItem(tree(), tree()->GetRootItem(), "Mono Volume"), {140, 90}), wxDragCopy);
    ASSERT_EQ(effect()->getChildren().size(), before + 1);
    const ADspModule* volume = effect()->getChildren().back().get();
    EXPECT_EQ(volume->getTypeId(), moduletype::kVolume);
    EXPECT_EQ(volume->getX(), 140);
    EXPECT_EQ(volume->getY(), 90);
    EXPECT_NE(viewOf(volume), nullptr);

    EXPECT_EQ(dragItem(findItem(tree(), tree()->GetRootItem(), "Signal routing"), {10, 10}), wxDragCopy);
    EXPECT_EQ(effect()->getChildren().size(), before + 1);

    EXPECT_EQ(dragItem(effectItem, {320, 60}), wxDragCopy);
    ASSERT_EQ(effect()->getChildren().size(), before + 2);
    auto* nested = dynamic_cast<CompoundModule*>(effect()->getChildren().back().get());
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->getX(), 320);
    EXPECT_EQ(nested->getY(), 60);
}

TEST_F(LibraryDrag, ShortAndForeignPayloadsPlaceNothing)
{
    const size_t before = effect()->getChildren().size();
    const char shortPayload[] = "Mono Volume";
    EXPECT_EQ(dropBytes(shortPayload, sizeof shortPayload, {50, 50}), wxDragNone);
    const std::vector<unsigned char> longPayload(kModuleSpecSize + 8, 'x');
    EXPECT_EQ(dropBytes(longPayload.data(), longPayload.size(), {50, 50}), wxDragNone);
    // A record of the right size with an id no factory type has.
    const auto foreign = encodeModuleSpec({"Nothing", 77777});
    dropBytes(foreign.data(), foreign.size(), {50, 50});
    EXPECT_EQ(effect()->getChildren().size(), before);
}

} // namespace
