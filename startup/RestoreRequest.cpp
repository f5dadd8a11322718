/*
 * Sends the one-line restore request over a Unix stream socket and waits for the one-line answer,
 * using blocking POSIX calls bounded by one deadline. Any failure on the way returns false without
 * a retry.
 */
#include "startup/RestoreRequest.h"

#include "startup/RestoreProtocol.h"
#include "startup/UniqueFd.h"

#include <QDeadlineTimer>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

namespace startup {

bool RestoreRequest::send(const QString& socketPath, int timeoutMs) {
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // A path that fills the whole of sun_path would leave no terminating zero, so it is refused; a
    // shorter one stays zero-terminated through the zero-initialised addr.
    if (path.size() >= static_cast<qsizetype>(sizeof(addr.sun_path)))
        return false;
    std::memcpy(addr.sun_path, path.constData(), path.size());

    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.isValid())
        return false;
    // A missing socket or one left behind by a killed process fails here at once.
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0)
        return false;
    // Minus one leaves out the array's terminating zero, so only the eight bytes of the line are
    // sent.
    const qsizetype requestSize = sizeof(RestoreProtocol::kRequest) - 1;
    if (::send(fd.get(), RestoreProtocol::kRequest, requestSize, MSG_NOSIGNAL) != requestSize)
        return false;

    const QDeadlineTimer deadline(timeoutMs);
    QByteArray answer;
    while (!answer.endsWith('\n')) {
        pollfd pfd{fd.get(), POLLIN, 0};
        // The remaining time shrinks on each pass, so interrupted or partial reads cannot stretch
        // the total wait past the timeout; once it expires, poll returns 0 at once.
        const int ready = ::poll(&pfd, 1, static_cast<int>(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char buf[16];
        const ssize_t n = ::recv(fd.get(), buf, sizeof(buf), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        answer.append(buf, n);
    }
    // A different line, or extra bytes before the newline, fails the comparison.
    return answer == RestoreProtocol::kAnswer;
}

} // namespace startup
