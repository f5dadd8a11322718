#include "fbclient/FbService.h"

#include "fbclient/FbFileName.h"
#include "fbclient/FbSignals.h"
#include "fbclient/FbStatus.h"
#include "fbclient/FbXpb.h"

namespace fb {

ServiceManager::ServiceManager(ClientLibrary& lib, const std::string& service, const std::string& user,
                               const std::string& password)
    : m_lib(&lib)
    , m_handle(lib) {
    Xpb spb(lib, Firebird::IXpbBuilder::SPB_ATTACH);
    spb.addString(isc_spb_user_name, user);
    spb.addString(isc_spb_password, password);
    checkFileName(service);
    if (!isAscii(service))
        spb.addTag(isc_spb_utf8_filename);

    const KeepSignalHandling keep;
    Status st(lib);
    {
        const Utf8NameScope names;
        m_handle.reset(
            lib.provider()->attachServiceManager(st.get(), service.c_str(), spb.length(), spb.buffer()));
    }
    st.check();
}

ServiceManager::~ServiceManager() = default;

void ServiceManager::addUser(const std::string& name, const std::string& password) {
    runUserAction(isc_action_svc_add_user, name, password);
}

void ServiceManager::setPassword(const std::string& name, const std::string& password) {
    runUserAction(isc_action_svc_modify_user, name, password);
}

void ServiceManager::runUserAction(unsigned char action, const std::string& name,
                                   const std::string& password) {
    Xpb start(*m_lib, Firebird::IXpbBuilder::SPB_START);
    start.addTag(action);
    start.addString(isc_spb_sec_username, name);
    start.addString(isc_spb_sec_password, password);
    Status st(*m_lib);
    m_handle->start(st.get(), start.length(), start.buffer());
    st.check();

    // The action runs in the service; its error arrives with the first query after it.
    const unsigned char request[] = {isc_info_svc_line};
    unsigned char answer[1024];
    for (;;) {
        m_handle->query(st.get(), 0, nullptr, sizeof request, request, sizeof answer, answer);
        st.check();
        if (answer[0] != isc_info_svc_line)
            break;
        const unsigned length = answer[1] | (answer[2] << 8);
        if (length == 0)
            break;
    }
}

} // namespace fb
