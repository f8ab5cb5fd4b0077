#include "platform/FrameReport.h"
#include "platform/Storage.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace pf {

namespace {
double bootMs() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

// The 22nd field of /proc/self/stat, in clock ticks since boot; the command name before it
// may hold spaces, so fields are counted from its closing parenthesis.
double startBootMs() {
    const std::string all = Storage::readFile("/proc/self/stat").value_or("");
    const size_t close = all.rfind(')');
    if (close == std::string::npos) return bootMs();
    std::istringstream rest(all.substr(close + 1));
    std::string field;
    unsigned long long ticks = 0;
    for (int i = 3; i <= 22 && rest >> field; ++i)
        if (i == 22) ticks = std::stoull(field);
    const long hz = sysconf(_SC_CLK_TCK);
    return ticks > 0 && hz > 0 ? double(ticks) * 1000.0 / double(hz) : bootMs();
}

const double g_startBoot = startBootMs();
const double g_staticInit = bootMs() - g_startBoot;
}  // namespace

double processMs() { return bootMs() - g_startBoot; }

double staticInitMs() { return g_staticInit; }

long peakResidentKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

double quantile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const double at = std::clamp(p, 0.0, 1.0) * double(values.size() - 1);
    const size_t lo = size_t(std::floor(at));
    const size_t hi = std::min(lo + 1, values.size() - 1);
    return values[lo] + (values[hi] - values[lo]) * (at - double(lo));
}

Json summarizeTimes(const std::vector<double>& ms) {
    Json j;
    j["count"] = ms.size();
    j["median"] = quantile(ms, 0.5);
    j["p99"] = quantile(ms, 0.99);
    j["max"] = ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end());
    j["over16_7"] = std::count_if(ms.begin(), ms.end(), [](double v) { return v > 16.7; });
    j["over33"] = std::count_if(ms.begin(), ms.end(), [](double v) { return v > 33.0; });
    return j;
}

Json frameReport(const std::vector<FrameSample>& frames) {
    std::vector<double> update, draw, work, interval;
    for (const FrameSample& f : frames) {
        update.push_back(f.updateMs);
        draw.push_back(f.drawMs);
        work.push_back(f.updateMs + f.drawMs);
        // The first frame has nothing before it to be measured from.
        if (f.intervalMs >= 0) interval.push_back(f.intervalMs);
    }
    Json j;
    j["frames"] = frames.size();
    j["update"] = summarizeTimes(update);
    j["draw"] = summarizeTimes(draw);
    // The interval includes the wait for the next frame's turn; the work is what must fit in it.
    j["work"] = summarizeTimes(work);
    j["frame"] = summarizeTimes(interval);
    j["units"] = "ms";
    return j;
}

}  // namespace pf
