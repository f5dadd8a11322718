/*
 * Builds a component's name path by walking up its parents, skipping any without an object name.
 */
#include "dataset/DbError.h"

#include <QObject>
#include <QStringList>

QString namePath(const QObject* component) {
    QStringList names;
    for (const QObject* c = component; c; c = c->parent()) {
        if (!c->objectName().isEmpty())
            names.prepend(c->objectName());
    }
    return names.join(QLatin1Char('.'));
}
