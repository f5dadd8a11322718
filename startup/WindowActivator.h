#pragma once

class QWidget;

namespace startup {

// Brings a top-level window back the way the running instance is expected to answer a second start.
class WindowActivator {
public:
    static void bringToFront(QWidget* window);
};

} // namespace startup
