#pragma once

#include "dbwidgets/Application.h"

#include <exception>

// Event handlers run through this: an error ends the handler where it arose and is shown in the
// standard error box by the application; the event loop goes on. Errors never unwind through Qt.
template <typename Handler> void runHandler(Handler&& handler) {
    try {
        handler();
    } catch (...) {
        Application::showEscapedError(std::current_exception());
    }
}
