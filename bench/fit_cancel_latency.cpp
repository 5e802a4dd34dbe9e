// The cancel latency of the fit (target: a cancel stops it within 0.2 s): a 100,000-point curve
// of each device below is fitted once whole for its duration, then fitted again and again in a
// thread while this one sets the request's cancel flag at fractions of that duration; the
// latency is the time from setting the flag to FitCurve's return. Prints, for each device, the
// whole fit's time and the median and largest latency over every cancel, and per fraction.
//   velkid_fit_cancel_latency [REPEATS]   (default 5 cancels at each fraction)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "fit/fit.h"
#include "tests/fit/noise_families.h"

namespace {

using Clock = std::chrono::steady_clock;
using velkid::testing_noise::NoiseFamily;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  constexpr std::size_t kPoints = 100000;
  const double fractions[] = {0.05, 0.2, 0.4, 0.6, 0.8};
  struct Case {
    std::size_t device;
    NoiseFamily family;
    const char* noise;
  };
  const Case cases[] = {{0, NoiseFamily::kCurrent, "independent current"},
                        {5, NoiseFamily::kFlashDrift, "flash drift + voltage"}};
  std::printf("%-20s %-27s %8s %9s %12s %12s\n", "device", "noise", "points", "fit [s]",
              "median [ms]", "largest [ms]");
  for (const Case& c : cases) {
    const auto& device = velkid::testing_noise::Devices()[c.device];
    velkid::testing_noise::Draws draws(20270103 + c.device);
    velkid::FitRequest request;
    request.S = device.cell.S;
    request.T = device.cell.T;
    request.curve.points = velkid::testing_noise::NoisyCurve(device.cell, kPoints, c.family, draws);
    const Clock::time_point start = Clock::now();
    const velkid::FitResult whole = velkid::FitCurve(request);
    const double full = Seconds(Clock::now() - start);
    std::vector<double> all;
    std::vector<std::vector<double>> byFraction;
    int finishedFirst = 0;
    for (double fraction : fractions) {
      byFraction.emplace_back();
      for (int r = 0; r < repeats; ++r) {
        std::atomic<bool> cancel{false};
        velkid::FitRequest cancellable = request;
        cancellable.cancel = &cancel;
        Clock::time_point returned;
        velkid::FitStatus status{};
        std::thread fit([&] {
          status = velkid::FitCurve(cancellable).status;
          returned = Clock::now();
        });
        std::this_thread::sleep_for(std::chrono::duration<double>(fraction * full));
        const Clock::time_point set = Clock::now();
        cancel.store(true);
        fit.join();
        if (status != velkid::FitStatus::kCancelled) {
          ++finishedFirst;  // it ended before the flag was read: no latency to measure
          continue;
        }
        const double ms = 1e3 * Seconds(returned - set);
        all.push_back(ms);
        byFraction.back().push_back(ms);
      }
    }
    std::printf("%-20s %-27s %8zu %9.3f %12.2f %12.2f   (%s; %zu cancels, %d ended first)\n",
                device.label, c.noise, kPoints, full, all.empty() ? 0.0 : Median(all),
                all.empty() ? 0.0 : *std::max_element(all.begin(), all.end()),
                whole.Fitted() ? "fitted" : "no result", all.size(), finishedFirst);
    for (std::size_t f = 0; f < byFraction.size(); ++f) {
      const std::vector<double>& v = byFraction[f];
      if (v.empty()) continue;
      std::printf("    cancel at %3.0f %% of the fit: median %.2f ms, largest %.2f ms\n",
                  100.0 * fractions[f], Median(v), *std::max_element(v.begin(), v.end()));
    }
  }
  return 0;
}
