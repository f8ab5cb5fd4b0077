#pragma once
#include <string>

#include "state/DBManager.h"
#include "state/character.h"
#include "state/user.h"

namespace support {

// Blank settings, progress and account records.
inline void clearRecords() {
    DBManager.settings() = SavedSettings{};
    character = ProgressRecord{};
    user = AccountRecord{};
}

// A first launch that saves to `file`: DBManager on its own record, every record blank.
inline void freshSave(const std::string& file) {
    DBManager.detach();
    clearRecords();
    DBManager.setFilePath(file);
}

}  // namespace support
