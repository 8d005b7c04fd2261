// A view that holds other views: draws its background colour and bitmap, then
// its children in the order they were added (the last on top), and passes
// mouse events to the topmost child under the mouse.
//
// The container owns its children. A child removed while an event is being
// handled is taken off at once and destroyed when the event is over, so the
// code that is still running for it never touches freed memory.
#pragma once

#include "platform/kit/CView.h"

#include <memory>
#include <vector>

class CViewContainer : public CView
{
  public:
    CViewContainer(const CRect& size, CFrame* frame, std::shared_ptr<CBitmap> background = {});
    ~CViewContainer() override;

    // Adds a view on top of the others; returns it (the container owns it).
    CView* addView(std::unique_ptr<CView> view);
    template <class T> T* add(std::unique_ptr<T> view)
    {
        T* raw = view.get();
        addView(std::move(view));
        return raw;
    }
    // Takes the view off and releases it; false when it is not a child.
    bool removeView(CView* view);
    // Takes the view off without releasing it: the caller owns it now.
    std::unique_ptr<CView> takeView(CView* view);
    // Takes every view off and releases them.
    virtual void removeAll();

    bool isChild(const CView* view) const;
    int getNbViews() const { return static_cast<int>(mChildren.size()); }
    CView* getView(int index) const;
    // The topmost child whose rectangle holds the point (container's own
    // coordinates: the point relative to its top-left corner), or none.
    CView* getViewAt(const CPoint& local) const;

    void setBackgroundColor(CColor c) { mBackgroundColor = c; }
    CColor getBackgroundColor() const { return mBackgroundColor; }
    // Where the background bitmap's top-left corner is drawn, relative to the
    // container's (0, -18 draws it 18 pixels higher).
    void setBackgroundOffset(CPoint p) { mBackgroundOffset = p; }
    CPoint getBackgroundOffset() const { return mBackgroundOffset; }

    void draw(CDrawContext* context) override;
    // Draws only what lies in the area (the container's parent's coordinates).
    virtual void drawRect(CDrawContext* context, const CRect& updateRect);

    bool hitTest(const CPoint& where, int buttons) override;
    CMouseEventResult onMouseDown(CPoint& where, int buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, int buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, int buttons) override;

    bool isContainer() const override { return true; }
    void attached(CViewContainer* parent) override;
    void removed(CViewContainer* parent) override;

    // Draws the background (colour, then bitmap) in the container's own
    // coordinates; part of draw, for subclasses that draw more on top.
    void drawBackground(CDrawContext* context);
    // Draws the children (container's own coordinates) that meet the area.
    void drawChildren(CDrawContext* context, const CRect& localArea);

    // The point (parent's coordinates) in the container's own coordinates.
    CPoint toLocal(CPoint p) const { return {p.x - mSize.left, p.y - mSize.top}; }

    // Called by the frame when a view is taken off anywhere below: forgets
    // any mouse capture that leads to it.
    void forgetView(const CView* view);

  protected:
    std::vector<std::unique_ptr<CView>> mChildren;
    CView* mMouseDownView = nullptr;
    CColor mBackgroundColor = kBlackCColor;
    CPoint mBackgroundOffset;
};
