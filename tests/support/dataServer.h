#pragma once
// A real HTTP server on an ephemeral port of 127.0.0.1 that plays the game's data server: each
// test puts the files it wants under their paths (with a status and a content type), and may
// hold answers back to make two fetches overlap.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace support {

class DataServer {
public:
    struct File {
        int status = 200;
        std::string body;
        std::string type = "text/plain";
    };

    DataServer() {
        m_server.Get(R"(/.*)", [this](const httplib::Request& q, httplib::Response& r) {
            std::unique_lock lock(m_mutex);
            m_hits[q.path] += 1;
            m_released.wait(lock, [&] { return !m_holding.count(q.path) || m_stopping; });
            auto it = m_files.find(q.path);
            if (it == m_files.end()) {
                r.status = 404;
                r.set_content("<html><body>Not found</body></html>", "text/html");
                return;
            }
            r.status = it->second.status;
            r.set_content(it->second.body, it->second.type);
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~DataServer() {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_released.notify_all();
        m_server.stop();
        m_thread.join();
    }
    DataServer(const DataServer&) = delete;
    DataServer& operator=(const DataServer&) = delete;

    // The base address the game is pointed at: ".../data/".
    std::string base() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/data/"; }

    void put(const std::string& path, File f) {
        std::lock_guard lock(m_mutex);
        m_files[path] = std::move(f);
    }
    void put(const std::string& path, const std::string& body, int status = 200, const std::string& type = "text/plain") {
        put(path, File{status, body, type});
    }
    void remove(const std::string& path) {
        std::lock_guard lock(m_mutex);
        m_files.erase(path);
    }
    // Requests of `path` wait until released.
    void hold(const std::string& path) {
        std::lock_guard lock(m_mutex);
        m_holding[path] = true;
    }
    void release(const std::string& path) {
        {
            std::lock_guard lock(m_mutex);
            m_holding.erase(path);
        }
        m_released.notify_all();
    }
    int hits(const std::string& path) {
        std::lock_guard lock(m_mutex);
        return m_hits[path];
    }

private:
    httplib::Server m_server;
    std::mutex m_mutex;
    std::condition_variable m_released;
    std::map<std::string, File> m_files;
    std::map<std::string, bool> m_holding;
    std::map<std::string, int> m_hits;
    bool m_stopping = false;
    int m_port = 0;
    std::thread m_thread;
};

}  // namespace support
