// CanvasHost: what the algorithm canvas asks of the window that shows it
// (its algorithm frame). The canvas edits one effect; whatever reaches past
// it (the other open frames, the analyser windows, the help pane, the
// effect's undo history) it asks for here, so a canvas works in any window
// that answers these few calls.
//
// GUI thread only.
#pragma once

#include <string>

class ADspModule;
class ADspParam;
class AnalyserDialog;
class CompoundModule;
class SdxHelpWindow;

class CanvasHost
{
  public:
    // A library item dropped on the canvas: a module of a factory type, or an
    // effect file as a nested effect, with its top-left corner at (x, y).
    virtual ADspModule* AddModule(int typeId, int x, int y) = 0;
    virtual CompoundModule* AddEffectAt(const std::string& path, int x, int y) = 0;

    // The open top-level effect, whose undo history holds every edit, nested
    // effects' too (null when none is open).
    virtual CompoundModule* TopLevelEffect() const = 0;
    // Rebuilds every open canvas (and the front panel) after a structural edit.
    virtual void RefreshAllViews() = 0;
    // Closes the windows showing the module (a nested effect) or anything nested in it.
    virtual void CloseFramesInside(const ADspModule* module) = 0;
    // Shows a nested effect in a window of its own.
    virtual void OpenNestedEffect(CompoundModule* nested) = 0;
    // Shows a parameter of the effect in the one parameter dialog, opening it
    // first (the dialog outlives any one canvas).
    virtual void ShowParamDialog(CompoundModule* effect, ADspParam* param) = 0;

    // The oscilloscope (scope) or spectrum analyser window (null when none).
    virtual AnalyserDialog* AnalyserWindow(bool scope) const = 0;
    // A pin of this canvas was just connected to that tap: its window shows it.
    virtual void ShowProbeWindow(bool scope, bool probe) = 0;
    // Adds the oscilloscope and spectrum taps the effect lacks.
    virtual void AddAnalyserTaps(CompoundModule* effect) = 0;

    // The context-help pane (null when there is none).
    virtual SdxHelpWindow* ContextHelp() const = 0;

  protected:
    ~CanvasHost() = default;
};
