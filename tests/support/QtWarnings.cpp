/*
 * While an instance lives, every Qt warning or worse goes to the innermost instance's list and is
 * still passed to the handler installed before. Destruction restores that handler and the previous
 * instance, so instances must end in reverse order of creation.
 */
#include "tests/support/QtWarnings.h"

namespace {
QtWarnings* active = nullptr;
}

QtWarnings::QtWarnings()
    : m_outer(active) {
    active = this;
    m_previous = qInstallMessageHandler(&QtWarnings::handle);
}

QtWarnings::~QtWarnings() {
    qInstallMessageHandler(m_previous);
    active = m_outer;
}

void QtWarnings::handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    QtWarnings* self = active;
    if (self && type != QtDebugMsg && type != QtInfoMsg &&
        !message.startsWith(QLatin1String("This plugin does not support")))
        self->m_messages << message;
    if (self && self->m_previous)
        self->m_previous(type, context, message);
}
