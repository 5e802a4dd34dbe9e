// One measured file (or several of one device, fitted together) read and fitted in a thread of
// its own, so that the window never waits on a
// large file or a slow fit. The window hears, in its own thread, when the file is read (or why
// not) and when the fit ends; Cancel ends the fit at its next iteration.
//
// The window never waits for the thread either: Abandon() cancels the job, stops its calls to
// the window and leaves it to delete itself once its thread has ended, so キャンセル frees the
// window at once however long the fit's current step takes. A job still running when the
// application ends is left to the process's exit (it computes only; it writes nothing).
#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "session/measured_fit.h"

class QThread;

namespace velkid {

class MeasuredFitJob : public QObject {
  Q_OBJECT
 public:
  // One file: the joint kind does not matter. Several: fitted as one data set of that kind.
  MeasuredFitJob(std::vector<std::string> paths, FitConditions conditions,
                 FitRequest::Joint joint = FitRequest::Joint::kSameParameters,
                 QObject* parent = nullptr);
  // Waits for the thread: delete only a job that was never started or whose thread has ended;
  // else Abandon() it.
  ~MeasuredFitJob() override;

  // Called in the job's own (the window's) thread. curvesRead gets the files read, in their
  // order, up to the first that does not read (then the last one, and the job ends); else
  // fitted follows once the fit ends, cancelled or not.
  std::function<void(const std::vector<MeasuredOpenResult>&)> curvesRead;
  std::function<void(const MeasuredFit&)> fitted;

  void Start();
  void Cancel() { cancel_.store(true, std::memory_order_relaxed); }
  // Cancels the job and lets it go: no call reaches the window after this, and the job deletes
  // itself once its thread has ended (at once when it never started).
  void Abandon();

  // Abandoned jobs whose thread has not ended yet, in the whole process.
  static int AbandonedRunning() { return abandonedRunning_.load(); }

 private:
  // Runs in the worker thread.
  void Run();
  // Runs in the job's thread once the worker's has ended.
  void ThreadEnded();

  const std::vector<std::string> paths_;
  const FitConditions conditions_;
  const FitRequest::Joint joint_;
  std::atomic<bool> cancel_{false};
  QThread* thread_ = nullptr;
  bool abandoned_ = false;
  bool threadEnded_ = false;
  static std::atomic<int> abandonedRunning_;
};

}  // namespace velkid
