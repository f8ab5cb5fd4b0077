#pragma once
#include "platform/Runtime.h"

namespace pf::test {

// A headless runtime on the virtual clock, with the build's resource folder.
inline RuntimeDef headlessDef() {
    RuntimeDef d;
    d.headless = true;
#ifdef GD_TEST_RESOURCE_DIR
    d.resourceDir = GD_TEST_RESOURCE_DIR;
#endif
    return d;
}

}  // namespace pf::test
