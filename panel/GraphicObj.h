// AGraphicObj: what every object drawn on the algorithm canvas and on the
// front panel has in common: a place, a size, a selection mark and a name
// (for canvas views, the help key of what they show).
#pragma once

#include <string>
#include <utility>

class AGraphicObj
{
  public:
    AGraphicObj(int px, int py, int w, int h, std::string objectName)
        : x(px), y(py), width(w), height(h), name(std::move(objectName))
    {
    }
    virtual ~AGraphicObj() = default;

    // Stores the selection mark.
    virtual void setSelected(bool isSelected) { selected = isSelected; }
    // Stores the position.
    virtual void setPosition(int px, int py)
    {
        x = px;
        y = py;
    }
    bool isSelected() const { return selected; }

    int x;
    int y;
    int width;
    int height;
    bool selected = false;
    std::string name;
};
