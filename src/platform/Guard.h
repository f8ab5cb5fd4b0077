#pragma once
#include <exception>
#include <string>

namespace pf {

// Hands an exception that escaped a callback to the current runtime's error handler.
void reportCallbackError(const std::string& message);

// Runs a callback so that an exception never leaves it: it goes to the error handler instead.
// Returns false when the callback threw.
template <class F>
bool guarded(F&& fn) {
    try {
        fn();
        return true;
    } catch (const std::exception& e) {
        reportCallbackError(e.what());
    } catch (...) {
        reportCallbackError("unknown exception");
    }
    return false;
}

}  // namespace pf
