#pragma once
// Turns client-layer errors into DbError with the failing component's name path.

#include "dataset/Cp1251.h"
#include "dataset/DbError.h"
#include "fbclient/FbError.h"
#include "fbclient/FbFileName.h"

#include <QObject>

// What the database's texts carry beyond ASCII: Windows-1251 data and object names, or a file name, which
// the engine gives back as the UTF-8 it was given.
enum class ErrorTexts { Data, FileName };

inline QString decodeErrorText(std::string_view bytes, ErrorTexts kind) {
    if (kind == ErrorTexts::FileName && fb::isValidUtf8(bytes))
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return Cp1251::decode(bytes);
}

template <typename F>
decltype(auto) callDatabase(const QObject* component, F&& f, ErrorTexts kind = ErrorTexts::Data) {
    try {
        return f();
    } catch (const fb::DatabaseError& e) {
        throw DbError(decodeErrorText(e.message(namePath(component).toStdString()), kind));
    } catch (const fb::LoadError& e) {
        throw DbError(decodeErrorText(e.what(), kind));
    } catch (const fb::Error& e) {
        throw DbError(namePath(component) + QStringLiteral(":\n") + decodeErrorText(e.what(), kind));
    }
}
