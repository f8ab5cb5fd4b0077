/*
 * Measures the level and pitch of a sample buffer, and edits its edges, gain and length in place.
 * Levels are worked out as linear values and go through toDb only at the end, which turns silence
 * into -200 dB instead of minus infinity.
 */
#include "Analysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace synth {

double toDb(double linear) { return linear > 1e-10 ? 20.0 * std::log10(linear) : -200.0; }
double fromDb(double db) { return std::pow(10.0, db / 20.0); }

double peakDb(const Buffer& b) {
    float peak = 0;
    for (float x : b) peak = std::max(peak, std::abs(x));
    return toDb(double(peak));
}

double rmsDb(const Buffer& b) {
    if (b.empty()) return -200.0;
    double sum = 0;
    for (float x : b) sum += double(x) * double(x);
    return toDb(std::sqrt(sum / double(b.size())));
}

double loudnessDb(const Buffer& b) {
    const size_t window = kSampleRate / 20;
    const size_t hop = kSampleRate / 100;
    if (b.size() <= window) return rmsDb(b);
    double best = 0;
    // Windows are 2205 samples, 441 apart. Only full ones count, so up to 440 samples at the end
    // can go unmeasured.
    for (size_t start = 0; start + window <= b.size(); start += hop) {
        double sum = 0;
        for (size_t i = start; i < start + window; ++i) sum += double(b[i]) * double(b[i]);
        best = std::max(best, sum / double(window));
    }
    return toDb(std::sqrt(best));
}

double estimatePitchHz(const Buffer& b, double minHz, double maxHz) {
    const size_t window = kSampleRate * 8 / 100;
    const size_t maxLag = static_cast<size_t>(kSampleRate / minHz);
    const size_t minLag = std::max<size_t>(2, static_cast<size_t>(kSampleRate / maxHz));
    if (b.size() < window + maxLag) return 0.0;
    size_t start = 0;
    double best = -1;
    for (size_t s = 0; s + window + maxLag <= b.size(); s += kSampleRate / 200) {
        double e = 0;
        for (size_t i = s; i < s + window; ++i) e += double(b[i]) * double(b[i]);
        if (e > best) {
            best = e;
            start = s;
        }
    }
    std::vector<double> r(maxLag + 2, 0.0);
    for (size_t lag = minLag - 1; lag <= maxLag + 1 && lag < r.size(); ++lag) {
        double xy = 0, xx = 0, yy = 0;
        for (size_t i = start; i < start + window; ++i) {
            xy += double(b[i]) * double(b[i + lag]);
            xx += double(b[i]) * double(b[i]);
            yy += double(b[i + lag]) * double(b[i + lag]);
        }
        r[lag] = xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0.0;
    }
    // The first strong peak is the period; later ones are its multiples.
    double top = *std::max_element(r.begin() + static_cast<long>(minLag), r.begin() + static_cast<long>(maxLag));
    if (top < 0.5) return 0.0;
    for (size_t lag = minLag; lag < maxLag; ++lag) {
        // The 0.9 margin matters because a multiple can score slightly higher than the period
        // itself: 440 Hz repeats every 100.23 samples, and lag 401 fits four periods better than
        // lag 100 fits one.
        if (r[lag] >= 0.9 * top && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
            double a = r[lag - 1], c = r[lag], d = r[lag + 1];
            double denom = a - 2 * c + d;
            // Fits a parabola through the three points to find the peak between whole lags. With
            // 0.90, 0.98, 0.94 around lag 100 the shift is 0.5 * -0.04 / -0.12 = 0.17, giving
            // about 440.3 Hz instead of 441.
            double shift = denom != 0 ? 0.5 * (a - d) / denom : 0.0;
            return kSampleRate / (double(lag) + shift);
        }
    }
    return 0.0;
}

void fadeEdges(Buffer& b, double inSeconds, double outSeconds) {
    size_t in = std::min(b.size(), static_cast<size_t>(inSeconds * kSampleRate));
    size_t out = std::min(b.size(), static_cast<size_t>(outSeconds * kSampleRate));
    for (size_t i = 0; i < in; ++i)
        b[i] *= static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * double(i) / double(in)));
    for (size_t i = 0; i < out; ++i)
        b[b.size() - 1 - i] *= static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * double(i) / double(out)));
}

void applyGain(Buffer& b, double gain) {
    for (float& x : b) x = static_cast<float>(double(x) * gain);
}

void trimTail(Buffer& b, double floorDb) {
    // floorDb is negative: a -6 dB peak with -54 puts the threshold at -60 dB, or 0.001.
    double floor = fromDb(peakDb(b) + floorDb);
    size_t last = b.size();
    while (last > 0 && double(std::abs(b[last - 1])) < floor) --last;
    // Keeps 882 samples (20 ms) past the last loud one; the min stops resize from lengthening the
    // buffer.
    size_t keep = std::min(b.size(), last + kSampleRate / 50);
    b.resize(keep);
}

}  // namespace synth
