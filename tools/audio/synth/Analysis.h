#pragma once

#include "Dsp.h"

namespace synth {

double toDb(double linear);  // -inf guarded to -200
double fromDb(double db);

double peakDb(const Buffer& b);
double rmsDb(const Buffer& b);
// Loudness of a short effect: the RMS of its loudest 50 ms window (10 ms hop). Unlike the RMS of
// the whole file it does not punish a sound for having a long quiet tail.
double loudnessDb(const Buffer& b);

// Fundamental frequency by normalised autocorrelation of the loudest 80 ms, searched between
// `minHz` and `maxHz`; 0 when nothing periodic is found.
double estimatePitchHz(const Buffer& b, double minHz = 80.0, double maxHz = 4000.0);

// Raised-cosine fades over the first and last `seconds`.
void fadeEdges(Buffer& b, double inSeconds, double outSeconds);
void applyGain(Buffer& b, double gain);
// Cuts the tail once it stays below `floorDb` relative to the peak (keeps a short margin).
void trimTail(Buffer& b, double floorDb);

}  // namespace synth
