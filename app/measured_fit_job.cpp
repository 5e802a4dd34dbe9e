#include "app/measured_fit_job.h"

#include <QThread>
#include <utility>

namespace velkid {

MeasuredFitJob::MeasuredFitJob(std::string path, FitConditions conditions, QObject* parent)
    : QObject(parent), path_(std::move(path)), conditions_(conditions) {}

MeasuredFitJob::~MeasuredFitJob() {
  if (thread_ == nullptr) return;
  Cancel();
  thread_->wait();
  delete thread_;
}

void MeasuredFitJob::Start() {
  thread_ = QThread::create([this] { Run(); });
  thread_->start();
}

void MeasuredFitJob::Run() {
  // What the worker found goes to the job's thread as a queued call; once the job is gone, Qt
  // drops the calls still queued for it.
  auto opened =
      std::make_shared<const MeasuredOpenResult>(OpenMeasuredFile(path_, conditions_.S, &cancel_));
  QMetaObject::invokeMethod(
      this,
      [this, opened] {
        if (curveRead) curveRead(*opened);
      },
      Qt::QueuedConnection);
  if (!opened->Read()) return;
  auto result =
      std::make_shared<const FitResult>(FitMeasuredCurve(*opened->curve, conditions_, &cancel_));
  QMetaObject::invokeMethod(
      this,
      [this, result] {
        if (fitted) fitted(*result);
      },
      Qt::QueuedConnection);
}

}  // namespace velkid
