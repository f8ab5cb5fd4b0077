#pragma once
// Fixtures draw with the game's own asset table (res/assets.json of the source tree), so every
// picture has the size the game gives it; no image file is needed, a picture without one is a
// sheet of that size without a texture.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/assetLoader.h"

namespace support {

inline void useGameAssetTable() {
    const auto table = std::filesystem::path(GD_SOURCE_DIR) / "res" / "assets.json";
    if (!assetLoader.loadTable(table.string())) ADD_FAILURE() << "cannot read the asset table " << table;
}

}  // namespace support
