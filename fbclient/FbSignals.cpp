/*
 * The constructor saves the current SIGINT and SIGTERM actions by querying sigaction with a null
 * new action, and the destructor reinstalls them.
 */
#include "fbclient/FbSignals.h"

namespace fb {

KeepSignalHandling::KeepSignalHandling() noexcept {
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], nullptr, &m_saved[i]);
}

KeepSignalHandling::~KeepSignalHandling() {
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &m_saved[i], nullptr);
}

} // namespace fb
