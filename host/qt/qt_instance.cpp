// The instance socket on the Qt host: the event loop watches the listening socket and each
// sender's, and a timer ends the senders that stall, so that no read ever waits.
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <map>
#include <memory>

#include "host/posix/posix.h"
#include "host/qt/qt_host.h"

namespace {

std::map<int, std::unique_ptr<QSocketNotifier>> notifiers;
QTimer* deadline = nullptr;

void Serve();

// Watches exactly the sockets open now and wakes when the next sender's time runs out.
void Watch() {
  std::vector<int> sockets = PosixGetInstanceSockets();
  for (auto notifier = notifiers.begin(); notifier != notifiers.end();) {
    if (std::find(sockets.begin(), sockets.end(), notifier->first) != sockets.end()) {
      ++notifier;
      continue;
    }
    notifier->second->setEnabled(false);
    notifier->second.release()->deleteLater();  // it may be the one whose signal runs now
    notifier = notifiers.erase(notifier);
  }
  for (int fd : sockets) {
    if (notifiers.count(fd)) continue;
    auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, Serve);
    notifiers[fd] = std::move(notifier);
  }
  int limit = PosixGetInstanceWaitLimit();
  if (limit < 0) deadline->stop();
  else deadline->start(limit);
}

void Serve() {
  PosixTakeInstanceRequests();
  Watch();
}

}  // namespace

bool HostStartInstanceServer() {
  if (deadline) return true;
  if (!QtHostStart()) return false;
  if (PosixStartInstanceServer() < 0) return false;
  deadline = new QTimer;
  deadline->setSingleShot(true);
  QObject::connect(deadline, &QTimer::timeout, Serve);
  Watch();
  return true;
}

void HostStopInstanceServer() {
  notifiers.clear();
  delete deadline;
  deadline = nullptr;
  PosixStopInstanceServer();
}
