/*
 * Turns an asset id into a picture in steps: the id finds a table row, the row describes a sheet
 * to the runtime, and the sheet yields the image. The table loads itself on the first lookup,
 * while loaded sheets are shared through AppState.assets. An id that cannot be resolved ends in
 * one shared empty sheet instead of null.
 */
#include "core/assetLoader.h"

#include <algorithm>
#include <cstdio>

#include "app/AppState.h"
#include "platform/Runtime.h"
#include "platform/Storage.h"

AssetLoader assetLoader;

namespace {

AssetRow rowFromJson(const pf::Json& j) {
    AssetRow r;
    r.id = j.value("id", std::string());
    r.file = j.value("file", std::string());
    r.frameWidth = j.value("frameWidth", 0.f);
    r.frameHeight = j.value("frameHeight", 0.f);
    r.frameCount = j.value("frameCount", 1);
    // Without a sheet size the sheet is taken to be one frame large: a 64 x 32 frame gives a 64 x
    // 32 sheet.
    r.sheetWidth = j.value("sheetWidth", r.frameWidth);
    r.sheetHeight = j.value("sheetHeight", r.frameHeight);
    return r;
}

pf::SheetPtr emptySheet() {
    static const pf::SheetPtr sheet = std::make_shared<pf::ImageSheet>();
    return sheet;
}

}  // namespace

bool AssetLoader::loadTable(const std::string& path) {
    const auto json = pf::Storage::readJson(path);
    if (!json || !json->is_array()) return false;
    std::vector<AssetRow> rows;
    for (const auto& j : *json) {
        if (!j.is_object()) continue;
        try {
            rows.push_back(rowFromJson(j));
        } catch (const pf::Json::exception&) {
            // A row with a value of the wrong type is left out; the rest of the table stands.
        }
    }
    // A failed read returns before this, so the previous rows stay in place.
    setTable(std::move(rows));
    return true;
}

void AssetLoader::setTable(std::vector<AssetRow> rows) {
    // Replacing the rows invalidates pointers handed out by getAssetById; sheets already in
    // AppState.assets stay as they are.
    m_rows = std::move(rows);
    m_loaded = true;
}

const std::vector<AssetRow>& AssetLoader::table() {
    ensureTable();
    return m_rows;
}

void AssetLoader::ensureTable() {
    if (m_loaded) return;
    // Set before the attempt, so a missing file is tried once and not on every lookup.
    m_loaded = true;
    if (pf::Runtime* rt = pf::Runtime::current()) {
        const std::string path = rt->storage().path("assets.json", pf::Folder::Resource);
        if (!loadTable(path) && AppState.debug) std::fprintf(stderr, "assetLoader: no asset table at %s\n", path.c_str());
    }
}

const AssetRow* AssetLoader::getAssetById(const std::string& id) {
    ensureTable();
    for (const auto& row : m_rows)
        if (row.id == id) return &row;
    return nullptr;
}

pf::SheetPtr AssetLoader::GetImageSheet(const std::string& id) {
    if (auto it = AppState.assets.find(id); it != AppState.assets.end() && it->second) return it->second;
    const AssetRow* row = getAssetById(id);
    pf::Runtime* rt = pf::Runtime::current();
    if (!row || !rt) {
        if (AppState.debug) std::fprintf(stderr, "assetLoader: unknown asset id \"%s\"\n", id.c_str());
        return emptySheet();
    }
    pf::SheetDef def;
    def.file = row->file;
    def.frameWidth = row->frameWidth;
    def.frameHeight = row->frameHeight;
    def.frameCount = row->frameCount;
    def.sheetWidth = row->sheetWidth;
    def.sheetHeight = row->sheetHeight;
    pf::SheetPtr sheet = rt->loadSheet(def);
    if (!sheet) return emptySheet();
    // Only a loaded sheet is cached, so a failed load is tried again at the next request.
    AppState.assets[id] = sheet;
    return sheet;
}

std::shared_ptr<pf::Image> AssetLoader::NewImage(const std::string& id, int frame, float scale) {
    const AssetRow* row = getAssetById(id);
    const float w = row ? row->frameWidth * scale : 0;
    const float h = row ? row->frameHeight * scale : 0;
    return NewImageRect(id, frame, w, h);
}

std::shared_ptr<pf::Image> AssetLoader::NewImageRect(const std::string& id, int frame, float width, float height) {
    pf::SheetPtr sheet = GetImageSheet(id);
    // std::clamp needs a lower bound no greater than the upper, hence at least 1 even for a sheet
    // without frames. With 4 frames, frame 0 becomes 1 and frame 9 becomes 4.
    const int count = std::max(1, sheet->frameCount());
    return pf::newImage(sheet, std::clamp(frame, 1, count), width, height);
}
