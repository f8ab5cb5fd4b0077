#pragma once
#include <memory>

namespace pf {

class Runtime;
class Group;
class Web;
class Alerts;
class Purchases;
class GameNetwork;
class Analytics;
class Facebook;
class Links;

// A runtime that may have gone away: services outlive tests' runtimes, and must never touch a
// dead one (a new runtime may even sit at the same address).
class RuntimeLink {
public:
    RuntimeLink() = default;
    explicit RuntimeLink(Runtime& rt);
    // The runtime while it is alive and current; null afterwards.
    Runtime* get() const;
    explicit operator bool() const { return get() != nullptr; }

private:
    Runtime* m_rt = nullptr;
    std::weak_ptr<Group> m_stage;
};

// The phone services the game reaches. Each accessor makes the desktop implementation on first
// use, bound to the current runtime; tests install fakes instead. Everything installed belongs
// to one runtime: when another runtime becomes current, the hub starts over. Without any
// runtime the hub hands out the recording fakes.
class Services {
public:
    Services();
    ~Services();
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

    Web& web();
    Alerts& alerts();
    Purchases& purchases();
    GameNetwork& gameNetwork();
    Analytics& analytics();
    Facebook& facebook();
    Links& links();

    // Replace a service (null puts back the desktop one on next use). The hub owns it.
    void setWeb(std::unique_ptr<Web> s);
    void setAlerts(std::unique_ptr<Alerts> s);
    void setPurchases(std::unique_ptr<Purchases> s);
    void setGameNetwork(std::unique_ptr<GameNetwork> s);
    void setAnalytics(std::unique_ptr<Analytics> s);
    void setFacebook(std::unique_ptr<Facebook> s);
    void setLinks(std::unique_ptr<Links> s);

    // Binds the hub to the current runtime now, which puts the dialogs' key listener ahead of
    // the game's (call it before registering the game's key handler).
    void bind();
    // Drops every service (fakes and desktop ones alike).
    void reset();

private:
    struct Impl;
    Impl& impl();
    std::unique_ptr<Impl> m_impl;
};

// The process-wide hub.
Services& services();

}  // namespace pf
