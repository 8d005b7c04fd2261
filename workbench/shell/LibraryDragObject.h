// The "SdxModuleSpec" drag payload that carries a library item to a canvas:
// 500 bytes of zero-padded name, then the type id as a signed 32-bit
// little-endian integer. The byte layout lives in plain functions so that it
// can be checked without a display.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <wx/dataobj.h>

#include "workbench/shell/LibraryItemData.h"

inline constexpr std::size_t kModuleSpecSize = 504;
inline constexpr std::size_t kModuleSpecNameSize = 500;
inline constexpr const char* kModuleSpecFormatName = "SdxModuleSpec";

struct ModuleSpec
{
    std::string name;
    std::int32_t typeId = kNoModuleTypeId;
};

// The record for a name and type id; names of 500 characters or more are cut to 499.
std::array<std::uint8_t, kModuleSpecSize> encodeModuleSpec(const ModuleSpec& spec);

// Reads a record. A payload of any other size than the record's is foreign and
// gives nothing; the name ends at its first zero byte or after 499 characters.
std::optional<ModuleSpec> decodeModuleSpec(const void* data, std::size_t length);

class CLibraryDragObject : public wxDataObjectSimple
{
  public:
    // With an item, the payload carries its name and type id; without one it is
    // empty (no name, type kNoModuleTypeId), as a drop target's object starts.
    explicit CLibraryDragObject(const CLibraryItemData* item = nullptr);

    // The item last written or received (never null).
    const CLibraryItemData& GetItem() const { return *item; }
    // False when the last payload received was refused (wrong size); the item
    // is then the empty one.
    bool LastPayloadValid() const { return lastValid; }

    std::size_t GetDataSize() const override;
    bool GetDataHere(void* buffer) const override;
    bool SetData(std::size_t length, const void* buffer) override;

  private:
    std::unique_ptr<CLibraryItemData> item;
    bool lastValid = true;
};
