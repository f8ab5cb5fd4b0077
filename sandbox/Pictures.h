#pragma once
#include <string>

namespace sandbox {

// Writes the sandbox's pictures (a four-frame candy sheet with its @2x twin, and a round mask)
// into `dir`; false when a file cannot be written.
bool writePictures(const std::string& dir);

}  // namespace sandbox
