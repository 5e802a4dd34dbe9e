#include "app/measured_fit_job.h"

#include <QThread>
#include <utility>

#include "model/arithmetic/thread_caches.h"

namespace velkid {

std::atomic<int> MeasuredFitJob::abandonedRunning_{0};

MeasuredFitJob::MeasuredFitJob(std::vector<std::string> paths, FitConditions conditions,
                               FitRequest::Joint joint, QObject* parent)
    : QObject(parent), paths_(std::move(paths)), conditions_(conditions), joint_(joint) {}

MeasuredFitJob::~MeasuredFitJob() {
  if (thread_ == nullptr) return;
  Cancel();
  thread_->wait();
  delete thread_;
}

void MeasuredFitJob::Start() {
  thread_ = QThread::create([this] { Run(); });
  // finished is emitted in the worker thread and the job lives in the window's: a queued call,
  // made once the worker has returned from Run().
  connect(thread_, &QThread::finished, this, &MeasuredFitJob::ThreadEnded);
  thread_->start();
}

void MeasuredFitJob::ThreadEnded() {
  threadEnded_ = true;
  if (!abandoned_) return;
  abandonedRunning_.fetch_sub(1);
  deleteLater();
}

void MeasuredFitJob::Abandon() {
  if (abandoned_) return;
  abandoned_ = true;
  Cancel();
  curvesRead = nullptr;
  fitted = nullptr;
  setParent(nullptr);  // the job may outlive its window while the fit ends its step
  if (thread_ == nullptr || threadEnded_) {
    deleteLater();
    return;
  }
  abandonedRunning_.fetch_add(1);
}

void MeasuredFitJob::Run() {
  const ThreadArithmeticCachesFreed freed;
  // What the worker found goes to the job's thread as a queued call; once the job is gone, Qt
  // drops the calls still queued for it, and an abandoned job has no callbacks left to call.
  auto opened = std::make_shared<std::vector<MeasuredOpenResult>>();
  std::vector<MeasuredCurve> curves;
  for (const std::string& path : paths_) {
    opened->push_back(OpenMeasuredFile(path, conditions_.S, &cancel_, conditions_.convention));
    if (!opened->back().Read()) break;
    curves.push_back(*opened->back().curve);
  }
  const bool allRead = !opened->empty() && opened->back().Read();
  QMetaObject::invokeMethod(
      this,
      [this, opened] {
        if (curvesRead) curvesRead(*opened);
      },
      Qt::QueuedConnection);
  if (!allRead || cancel_.load(std::memory_order_relaxed)) return;
  auto result =
      std::make_shared<const MeasuredFit>(FitMeasuredCurves(curves, conditions_, joint_, &cancel_));
  QMetaObject::invokeMethod(
      this,
      [this, result] {
        if (fitted) fitted(*result);
      },
      Qt::QueuedConnection);
}

}  // namespace velkid
