/*
 * Packs a library item's name and type id into the fixed 504-byte drag record and reads it back,
 * and wraps both steps in a wx data object. Encoding copies at most 499 name bytes, so the name
 * field always ends with a zero byte. Decoding refuses any other length. The data object always
 * holds an item and falls back to an empty one with kNoModuleTypeId.
 */
#include "workbench/shell/LibraryDragObject.h"

#include <algorithm>
#include <cstring>

std::array<std::uint8_t, kModuleSpecSize> encodeModuleSpec(const ModuleSpec& spec)
{
    // Value-initialised, so every name byte past the copied name is zero.
    std::array<std::uint8_t, kModuleSpecSize> record{};
    const std::size_t n = std::min(spec.name.size(), kModuleSpecNameSize - 1);
    std::memcpy(record.data(), spec.name.data(), n);
    const auto id = static_cast<std::uint32_t>(spec.typeId);
    // Byte i holds bits 8i to 8i+7, least significant first; for example, id 0x102 writes 2, 1, 0,
    // 0 at offsets 500 to 503.
    for (int i = 0; i < 4; ++i)
        record[kModuleSpecNameSize + static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>((id >> (8 * i)) & 0xFFu);
    return record;
}

std::optional<ModuleSpec> decodeModuleSpec(const void* data, std::size_t length)
{
    if (data == nullptr || length != kModuleSpecSize)
        return std::nullopt;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    ModuleSpec spec;
    // The search stops at byte 499, so a name field with no zero byte is cut at 499 characters,
    // the same limit the encoder keeps.
    const auto* end = std::find(bytes, bytes + kModuleSpecNameSize - 1, std::uint8_t{0});
    spec.name.assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(end - bytes));
    std::uint32_t id = 0;
    for (int i = 0; i < 4; ++i)
        id |= static_cast<std::uint32_t>(bytes[kModuleSpecNameSize + static_cast<std::size_t>(i)]) << (8 * i);
    spec.typeId = static_cast<std::int32_t>(id);
    return spec;
}

CLibraryDragObject::CLibraryDragObject(const CLibraryItemData* source)
    : wxDataObjectSimple(wxDataFormat(kModuleSpecFormatName)),
      item(source ? std::make_unique<CLibraryItemData>(source->name, source->typeId)
                  : std::make_unique<CLibraryItemData>(std::string{}, kNoModuleTypeId))
{
}

std::size_t CLibraryDragObject::GetDataSize() const
{
    return kModuleSpecSize;
}

bool CLibraryDragObject::GetDataHere(void* buffer) const
{
    // The record is rebuilt from the item on each call; the buffer must hold GetDataSize() bytes.
    const auto record = encodeModuleSpec({item->name, item->typeId});
    std::memcpy(buffer, record.data(), record.size());
    return true;
}

bool CLibraryDragObject::SetData(std::size_t length, const void* buffer)
{
    const auto spec = decodeModuleSpec(buffer, length);
    // SetData answers true even for a refused payload: the refusal lives in lastValid, and the
    // item becomes the empty one, so a drop target checks LastPayloadValid rather than the return
    // value.
    lastValid = spec.has_value();
    item = spec ? std::make_unique<CLibraryItemData>(spec->name, spec->typeId)
                : std::make_unique<CLibraryItemData>(std::string{}, kNoModuleTypeId);
    return true;
}
