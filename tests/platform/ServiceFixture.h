#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Alert.h"
#include "platform/Runtime.h"
#include "platform/Services.h"

namespace pf::test {

// A headless runtime whose documents folder lives as long as the fixture (so a second runtime
// can find what the first one left) and whose resource folder holds the game's font.
class ServiceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The desktop services read these to force failures; tests choose their own.
        for (const char* name : {"GLIMMERDEW_STORE", "GLIMMERDEW_GAMENETWORK", "GLIMMERDEW_FACEBOOK"}) {
            if (const char* v = std::getenv(name)) m_savedEnv.emplace_back(name, v);
            unsetenv(name);
        }
        m_root = std::filesystem::temp_directory_path() /
                 ("gd-services-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(m_root / "res");
        std::error_code ec;
        std::filesystem::copy_file("/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf", m_root / "res/Lemon.ttf", ec);
        services().reset();
        startRuntime();
    }
    void TearDown() override {
        services().reset();
        m_rt.reset();
        std::filesystem::remove_all(m_root);
        for (const auto& [name, value] : m_savedEnv) setenv(name.c_str(), value.c_str(), 1);
    }
    // A fresh runtime on the same folders, as at the next launch of the game.
    void startRuntime(bool screenshots = false) {
        services().reset();
        m_rt.reset();
        RuntimeDef d;
        d.headless = true;
        d.softwareRenderer = screenshots;
        d.resourceDir = (m_root / "res").string();
        d.documentsDir = (m_root / "docs").string();
        d.tempDir = (m_root / "tmp").string();
        m_rt = std::make_unique<Runtime>(d);
        m_rt->step(0);
    }
    Runtime& rt() { return *m_rt; }
    void frame() { m_rt->advance(m_rt->frameMs()); }
    void tap(Vec2 p) {
        m_rt->injectTouch(TouchPhase::Began, p.x, p.y);
        m_rt->injectTouch(TouchPhase::Ended, p.x, p.y);
        frame();
    }
    void key(const std::string& name) {
        m_rt->injectKey(name, KeyPhase::Down);
        m_rt->injectKey(name, KeyPhase::Up);
        frame();
    }
    // Presses button `index` of the topmost dialog; false when no dialog is up.
    bool press(int index) {
        auto d = Dialog::top();
        if (!d) return false;
        tap(d->buttonCenter(index));
        return true;
    }
    std::string docs() const { return (m_root / "docs").string(); }

    std::filesystem::path m_root;
    std::vector<std::pair<std::string, std::string>> m_savedEnv;
    std::unique_ptr<Runtime> m_rt;
};

}  // namespace pf::test
