#include "support/tempFolder.h"

#include <stdlib.h>

namespace support {

TempFolder::TempFolder(const std::string& prefix, const std::filesystem::path& base) {
    // mkdtemp picks a name no other test binary running in parallel holds.
    std::string pattern = (base / (prefix + "XXXXXX")).string();
    if (::mkdtemp(pattern.data())) m_path = pattern;
}

TempFolder::~TempFolder() {
    if (m_path.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

}  // namespace support
