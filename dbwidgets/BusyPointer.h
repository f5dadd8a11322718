#pragma once

// The busy pointer (work in the background, input accepted) over the application's windows while
// on. Balanced: switching on twice needs one switch off; destruction switches off.
class BusyPointer {
public:
    BusyPointer() = default;
    ~BusyPointer() { setOn(false); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

    void setOn(bool on);
    bool isOn() const { return m_on; }

private:
    bool m_on = false;
};
