/*
 * Keeps the title as a dynamic property of the application object; without an application object,
 * set does nothing and get returns an empty string.
 */
#include "dbwidgets/ApplicationTitle.h"

#include <QCoreApplication>
#include <QVariant>

namespace {
constexpr const char* titleProperty = "zarvikApplicationTitle";
}

namespace ApplicationTitle {

void set(const QString& title) {
    if (auto* app = QCoreApplication::instance())
        app->setProperty(titleProperty, title);
}

QString get() {
    if (auto* app = QCoreApplication::instance())
        return app->property(titleProperty).toString();
    return {};
}

} // namespace ApplicationTitle
