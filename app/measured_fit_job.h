// One measured file read and fitted in a thread of its own, so that the window never waits on a
// large file or a slow fit. The window hears, in its own thread, when the file is read (or why
// not) and when the fit ends; Cancel ends the fit at its next iteration. Destroying the job
// cancels it and waits for its thread (the read itself is bounded: data/measured_curve.h).
#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "session/measured_fit.h"

class QThread;

namespace velkid {

class MeasuredFitJob : public QObject {
  Q_OBJECT
 public:
  MeasuredFitJob(std::string path, FitConditions conditions, QObject* parent = nullptr);
  ~MeasuredFitJob() override;

  // Called in the job's own (the window's) thread. A file that does not read ends the job after
  // curveRead; else fitted follows once the fit ends, cancelled or not.
  std::function<void(const MeasuredOpenResult&)> curveRead;
  std::function<void(const FitResult&)> fitted;

  void Start();
  void Cancel() { cancel_.store(true, std::memory_order_relaxed); }

 private:
  // Runs in the worker thread.
  void Run();

  const std::string path_;
  const FitConditions conditions_;
  std::atomic<bool> cancel_{false};
  QThread* thread_ = nullptr;
};

}  // namespace velkid
