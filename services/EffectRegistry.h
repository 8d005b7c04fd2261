// The record of published effects in the configuration store: per effect
// name, the path of its effect file ("/Effects/<name>/pub") and the VST unique
// ID its plug-in reports ("/Effects/<name>/vstid"). IDs are given out in
// ascending order from 0x539F2000 and never reused; a record stays until its
// effect file is deleted, so an effect published again keeps its ID.
#pragma once

#include <cstdint>
#include <string>

// The first VST unique ID given out.
constexpr int32_t kFirstVstId = 0x539F2000;

// True when name can name a record (and a published file): not empty, no "/",
// not "." or "..".
bool isValidEffectName(const std::string& name);

// Workbench: records pubPath for the effect and gives it its VST ID. An
// effect with a record keeps its ID (auid and vstid receive the stored values
// that exist) and the answer is false; a new effect, a forced one
// (forceNew) or a record without an ID gets the next free ID and the answer is
// true. A name that is not valid changes nothing and answers false.
// The record is saved at once; when the save fails the failure is shown, the
// store is left as it was (no ID is given out), the answer is false and
// *saved (when given) false. *saved is true once the record is on disk.
bool assignVstId(const std::string& name, const std::string& pubPath, bool forceNew, int& auid, int& vstid,
                 bool* saved = nullptr);

// Plug-in: the effect file and VST ID recorded for name; false when either is
// missing (or the name is not valid). Never writes.
bool lookupEffect(const std::string& name, std::string& pubPath, int& vstid);

// Workbench: the effect file at pubPath was deleted. When the record of name
// points at that file it is removed (its ID is not given out again) and the
// store saved at once; a record pointing at another file stays. True when a
// record was removed and saved; a failed save is shown.
bool forgetEffect(const std::string& name, const std::string& pubPath);
