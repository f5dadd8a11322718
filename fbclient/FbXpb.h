#pragma once
// Internal to the client layer: a parameter block (DPB, TPB, SPB) built through the library's
// IXpbBuilder, which takes care of tags and lengths; disposed with the object.

#include "fbclient/FbStatus.h"

#include <string>

namespace fb {

class Xpb {
public:
    Xpb(ClientLibrary& lib, unsigned kind)
        : m_status(lib) {
        m_builder = lib.util()->getXpbBuilder(m_status.get(), kind, nullptr, 0);
        m_status.check();
    }
    ~Xpb() { m_builder->dispose(); }
    Xpb(const Xpb&) = delete;
    Xpb& operator=(const Xpb&) = delete;

    void addTag(unsigned char tag) {
        m_builder->insertTag(m_status.get(), tag);
        m_status.check();
    }
    void addString(unsigned char tag, const std::string& value) {
        m_builder->insertString(m_status.get(), tag, value.c_str());
        m_status.check();
    }
    void addInt(unsigned char tag, int value) {
        m_builder->insertInt(m_status.get(), tag, value);
        m_status.check();
    }
    unsigned length() {
        const unsigned len = m_builder->getBufferLength(m_status.get());
        m_status.check();
        return len;
    }
    const unsigned char* buffer() {
        const unsigned char* buf = m_builder->getBuffer(m_status.get());
        m_status.check();
        return buf;
    }

private:
    Status m_status;
    Firebird::IXpbBuilder* m_builder = nullptr;
};

} // namespace fb
