#pragma once
// Internal: one database call that may scan far (a count over the whole list), made on a thread of its own
// while the dataset's thread waits through a RowsWaiting, so the window answers. Giving the wait up cancels
// the call (WaitCancelled); a call still running after 20 s closes the connection (a server that stopped
// answering: the call then fails with the client library's error). Without a way to show the wait the call
// is made on the calling thread, as any other.

#include <QString>

#include <functional>
#include <memory>

namespace fb {
class Attachment;
}
class RowsWaiting;

void callAside(fb::Attachment& attachment, const std::function<void()>& call,
               const std::function<std::unique_ptr<RowsWaiting>()>& startWait, const QString& explanation,
               int rowsHeld);
