#pragma once
// What every fuzz target shares: a scratch folder of its own, the input written where a reader
// expects a file, and one headless runtime made on first use (making one per input would
// cost more than the reading it serves).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/Runtime.h"

namespace fuzz {

// A folder only this process uses, removed when the process ends normally.
const std::string& scratch();
// Writes the input as `name` in the scratch folder and gives its path.
std::string writeInput(const std::string& name, const uint8_t* data, size_t size);
// A headless runtime on the virtual clock with its folders under the scratch folder.
pf::Runtime& runtime();
// Moves the virtual clock by a few frames, so that answers sent for later arrive.
void frames(int n = 3);

// A broken promise of a reader: stops the run the way a sanitizer would, so the fuzzer keeps
// the input that shows it.
[[noreturn]] void fault(const char* what);
inline void check(bool ok, const char* what) {
    if (!ok) fault(what);
}

}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
