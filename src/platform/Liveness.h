#pragma once
#include <memory>

namespace pf {

// Whether the object that handed out this token still exists. A callback that may arrive after
// its owner is gone (a purchase, a web answer, a dialog button, a posted event) captures one and
// checks it first. Copyable, cheap, and safe to check on any thread.
class AliveToken {
public:
    AliveToken() = default;
    explicit operator bool() const { return !m_flag.expired(); }

private:
    friend class Lifetime;
    explicit AliveToken(std::weak_ptr<const char> flag) : m_flag(std::move(flag)) {}
    std::weak_ptr<const char> m_flag;
};

// Held by value in the owner; its tokens go false when the owner is destroyed or calls end().
class Lifetime {
public:
    Lifetime() = default;
    // A copied owner is a new object: it starts a lifetime of its own.
    Lifetime(const Lifetime&) : Lifetime() {}
    Lifetime& operator=(const Lifetime&) { return *this; }
    AliveToken token() const { return AliveToken(m_flag); }
    void end() { m_flag.reset(); }
    bool ended() const { return !m_flag; }

private:
    std::shared_ptr<const char> m_flag = std::make_shared<const char>('\0');
};

}  // namespace pf
