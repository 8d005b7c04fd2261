// LibraryHost: what the module library panel asks of the window it sits in
// (the main frame): where an activated item goes, and where its help shows.
//
// GUI thread only.
#pragma once

#include <string>

class SdxHelpWindow;

class LibraryHost
{
  public:
    // Adds a library item to the effect being edited (the active algorithm
    // frame's, which may show a nested effect) with its top-left corner at
    // (x, y): a module of a factory type, or for kEffectFileTypeId the effect
    // file `name` as a nested effect. False when no effect is open.
    virtual bool AddToActiveEffect(int typeId, const std::string& name, int x, int y) = 0;
    // The context-help pane (null when there is none).
    virtual SdxHelpWindow* ContextHelp() const = 0;

  protected:
    ~LibraryHost() = default;
};
