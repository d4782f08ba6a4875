// The instance socket on the Qt host: the event wait wakes for a waiting sender.
#include <QSocketNotifier>

#include "host/posix/posix.h"
#include "host/qt/qt_host.h"

namespace {

QSocketNotifier* notifier = nullptr;

}  // namespace

bool HostStartInstanceServer() {
  if (notifier) return true;
  if (!QtHostStart()) return false;
  int fd = PosixStartInstanceServer();
  if (fd < 0) return false;
  notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
  QObject::connect(notifier, &QSocketNotifier::activated, [] { PosixTakeInstanceRequests(); });
  return true;
}

void HostStopInstanceServer() {
  delete notifier;
  notifier = nullptr;
  PosixStopInstanceServer();
}
