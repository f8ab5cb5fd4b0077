#pragma once
#include <string>
#include <vector>

#include "platform/Runtime.h"

namespace pf {

// The p-th quantile (0..1) of the values, interpolated between the nearest ranks; 0 when empty.
double quantile(std::vector<double> values, double p);
// count, median, p99 and max of a list of durations (ms), and how many exceed 16.7 and 33 ms.
Json summarizeTimes(const std::vector<double>& ms);
// Update, draw, their sum ("work") and the whole-frame interval of the recorded frames, each summarised.
Json frameReport(const std::vector<FrameSample>& frames);

// Milliseconds since the kernel started this process (its start time is kept in 10 ms ticks).
double processMs();
// When the program's static initialisers ran, in processMs() time.
double staticInitMs();
// Peak resident memory of the process in KiB (VmHWM), -1 when unknown.
long peakResidentKb();

}  // namespace pf
