#pragma once
#include <filesystem>
#include <initializer_list>

namespace support {

// A silent 8 kHz mono WAV file lasting `ms` milliseconds. The headless mixer reads its length,
// so sounds written under the game's file names keep real durations on the virtual clock.
void writeSilentWav(const std::filesystem::path& file, double ms);

// One silent file of `ms` milliseconds in `folder` for each file name.
void writeSilentSounds(const std::filesystem::path& folder, std::initializer_list<const char*> files, double ms);

}  // namespace support
