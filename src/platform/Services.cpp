/*
 * Makes the game's services on demand and ties them to the runtime that is current. The accessors
 * and setters go through impl(), which compares the current runtime with the bound one and drops
 * all services when it has changed. An accessor then fills an empty slot, with a desktop
 * implementation if a runtime is bound and a fake if not. The returned references last only until
 * the service is replaced or dropped, so they should be fetched again rather than kept.
 */
#include "platform/Services.h"

#include <filesystem>

#include "platform/Alert.h"
#include "platform/Analytics.h"
#include "platform/Facebook.h"
#include "platform/GameNetwork.h"
#include "platform/Links.h"
#include "platform/Purchases.h"
#include "platform/Runtime.h"
#include "platform/Web.h"

namespace pf {

// The weak pointer to the stage serves as a sign of life and does not keep the stage alive.
RuntimeLink::RuntimeLink(Runtime& rt) : m_rt(&rt), m_stage(rt.stagePtr()) {}

Runtime* RuntimeLink::get() const {
    // The stored pointer is only compared, not followed. If a new runtime sits at the old address
    // the comparison alone would pass, but the expired stage still gives null.
    if (!m_rt || m_stage.expired() || Runtime::current() != m_rt) return nullptr;
    return m_rt;
}

struct Services::Impl {
    RuntimeLink bound;
    // Tells a link that never had a runtime from one whose runtime has gone, since get() returns
    // null for both.
    bool hadRuntime = false;
    std::unique_ptr<Web> web;
    std::unique_ptr<Alerts> alerts;
    std::unique_ptr<Purchases> purchases;
    std::unique_ptr<GameNetwork> gameNetwork;
    std::unique_ptr<Analytics> analytics;
    std::unique_ptr<Facebook> facebook;
    std::unique_ptr<Links> links;

    // Empties the slots but leaves the binding alone, so under the same runtime the next accessor
    // simply makes its service again.
    void clear() {
        links.reset();
        facebook.reset();
        analytics.reset();
        gameNetwork.reset();
        purchases.reset();
        alerts.reset();
        web.reset();
    }
};

namespace {

// The platform's own files live beside the player's data, in folders of their own.
std::string platformDir(Runtime& rt, const char* sub) {
    // Falls back to the system's temporary directory when there is no documents folder. `sub` may
    // name a file as well as a folder; nothing is created here.
    std::string base = rt.storage().folder(Folder::Documents);
    if (base.empty()) base = (std::filesystem::temp_directory_path() / "glimmerdew").string();
    return base + "/" + sub;
}

// A device with a target store simulates just that one; without a target both are simulated.
std::vector<std::string> simulatedStores(const Runtime& rt) {
    const std::string& target = rt.device().targetStore;
    if (!target.empty()) return {target};
    return {"apple", "google"};
}

}  // namespace

Services::Services() : m_impl(std::make_unique<Impl>()) {}
// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
Services::~Services() = default;

Services::Impl& Services::impl() {
    Impl& i = *m_impl;
    Runtime* current = Runtime::current();
    // When the bound runtime dies and none follows, both sides of the first test are null, and
    // only hadRuntime reveals the change. Where there never was a runtime, neither test holds, so
    // installed fakes stay.
    if (current != i.bound.get() || (i.hadRuntime && !i.bound.get())) {
        i.clear();
        i.bound = current ? RuntimeLink(*current) : RuntimeLink();
        i.hadRuntime = current != nullptr;
        // Runs once for each new binding, not on each access.
        if (current) Dialog::installKeys(*current);
    }
    return i;
}

Web& Services::web() {
    Impl& i = impl();
    if (!i.web) {
        if (Runtime* rt = i.bound.get()) {
            // Downloads get the storage's temporary folder, or "tmp" under platformDir when that
            // is empty.
            auto w = std::make_unique<CurlWeb>(rt->storage().folder(Folder::Temporary).empty()
                                                   ? platformDir(*rt, "tmp")
                                                   : rt->storage().folder(Folder::Temporary));
            w->attach(*rt);
            i.web = std::move(w);
        } else {
            i.web = std::make_unique<FakeWeb>();
        }
    }
    return *i.web;
}

Alerts& Services::alerts() {
    Impl& i = impl();
    if (!i.alerts) {
        if (Runtime* rt = i.bound.get())
            i.alerts = std::make_unique<InGameAlerts>(*rt);
        else
            i.alerts = std::make_unique<FakeAlerts>();
    }
    return *i.alerts;
}

Purchases& Services::purchases() {
    Impl& i = impl();
    if (!i.purchases) {
        if (Runtime* rt = i.bound.get())
            i.purchases = std::make_unique<StoreSimulator>(*rt, platformDir(*rt, "platform/store-simulator.json"),
                                                           simulatedStores(*rt));
        else
            i.purchases = std::make_unique<FakePurchases>();
    }
    return *i.purchases;
}

GameNetwork& Services::gameNetwork() {
    Impl& i = impl();
    if (!i.gameNetwork) {
        if (Runtime* rt = i.bound.get())
            i.gameNetwork = std::make_unique<LocalGameNetwork>(*rt, platformDir(*rt, "platform/leaderboards.json"));
        else
            i.gameNetwork = std::make_unique<FakeGameNetwork>();
    }
    return *i.gameNetwork;
}

Analytics& Services::analytics() {
    Impl& i = impl();
    if (!i.analytics) {
        if (Runtime* rt = i.bound.get())
            i.analytics = std::make_unique<JsonLinesAnalytics>(
                rt->storage().logsFolder().empty() ? platformDir(*rt, "logs/analytics.jsonl")
                                                   : rt->storage().logsFolder() + "/analytics.jsonl");
        else
            i.analytics = std::make_unique<FakeAnalytics>();
    }
    return *i.analytics;
}

Facebook& Services::facebook() {
    Impl& i = impl();
    if (!i.facebook) {
        if (Runtime* rt = i.bound.get())
            i.facebook = std::make_unique<SimulatedFacebook>(*rt);
        else
            i.facebook = std::make_unique<FakeFacebook>();
    }
    return *i.facebook;
}

Links& Services::links() {
    Impl& i = impl();
    if (!i.links) {
        // DesktopLinks takes no runtime, yet it is made only while one is bound, like the other
        // desktop services.
        if (i.bound.get())
            i.links = std::make_unique<DesktopLinks>();
        else
            i.links = std::make_unique<FakeLinks>();
    }
    return *i.links;
}

// The setters go through impl() so that the hub is bound before the service is stored. Otherwise
// the next accessor could notice a changed runtime and drop what was just installed.
void Services::setWeb(std::unique_ptr<Web> s) { impl().web = std::move(s); }
void Services::setAlerts(std::unique_ptr<Alerts> s) { impl().alerts = std::move(s); }
void Services::setPurchases(std::unique_ptr<Purchases> s) { impl().purchases = std::move(s); }
void Services::setGameNetwork(std::unique_ptr<GameNetwork> s) { impl().gameNetwork = std::move(s); }
void Services::setAnalytics(std::unique_ptr<Analytics> s) { impl().analytics = std::move(s); }
void Services::setFacebook(std::unique_ptr<Facebook> s) { impl().facebook = std::move(s); }
void Services::setLinks(std::unique_ptr<Links> s) { impl().links = std::move(s); }

// Uses m_impl directly, so resetting neither rebinds the hub nor installs the dialog keys again.
void Services::reset() { m_impl->clear(); }

// The binding is a side effect of impl(); calling this again under the same runtime changes
// nothing.
void Services::bind() { impl(); }

Services& services() {
    static Services s;
    return s;
}

}  // namespace pf
