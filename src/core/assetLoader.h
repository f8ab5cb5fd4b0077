#pragma once
// Pictures by asset id. Each id names one image sheet (a picture cut into equal frames, numbered
// from 1), loaded the first time it is needed and kept in AppState.assets for the life of the app.
#include <memory>
#include <string>
#include <vector>

#include "platform/Display.h"

// One row of the asset table. Sizes are content units.
struct AssetRow {
    std::string id;
    std::string file;  // path in the resource folder
    float frameWidth = 0, frameHeight = 0;
    int frameCount = 1;
    float sheetWidth = 0, sheetHeight = 0;
};

class AssetLoader {
public:
    // The row of `id`: the first row whose id matches; null for an id the table lacks.
    const AssetRow* getAssetById(const std::string& id);
    // The sheet of `id`, from the cache or loaded now. Never null: an unknown id gives an empty
    // sheet, so that its images draw nothing rather than fail.
    pf::SheetPtr GetImageSheet(const std::string& id);
    // A new image of one frame at its registered size times `scale`, at (0, 0) with its
    // reference point at its centre; the caller inserts and places it.
    std::shared_ptr<pf::Image> NewImage(const std::string& id, int frame = 1, float scale = 1);
    // The same at width x height.
    std::shared_ptr<pf::Image> NewImageRect(const std::string& id, int frame, float width, float height);
    // Sheets are loaded on demand; kept for the callers that expect a start.
    void Init() {}

    // The table is read from the resource folder's assets.json on first use; these replace it
    // (tests, tools). loadTable gives false when the file does not read as a table.
    bool loadTable(const std::string& path);
    void setTable(std::vector<AssetRow> rows);
    const std::vector<AssetRow>& table();

private:
    void ensureTable();
    bool m_loaded = false;
    std::vector<AssetRow> m_rows;
};

extern AssetLoader assetLoader;
