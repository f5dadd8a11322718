#pragma once
// Turns client-layer errors into DbError with the failing component's name path.

#include "dataset/Cp1251.h"
#include "dataset/DbError.h"
#include "fbclient/FbError.h"

#include <QObject>

template <typename F> decltype(auto) callDatabase(const QObject* component, F&& f) {
    try {
        return f();
    } catch (const fb::DatabaseError& e) {
        throw DbError(Cp1251::decode(e.message(namePath(component).toStdString())));
    } catch (const fb::LoadError& e) {
        throw DbError(Cp1251::decode(e.what()));
    } catch (const fb::Error& e) {
        throw DbError(namePath(component) + QStringLiteral(":\n") + Cp1251::decode(e.what()));
    }
}
