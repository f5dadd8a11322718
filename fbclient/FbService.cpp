/*
 * ServiceManager attaches to a service manager under a KeepSignalHandling and a Utf8NameScope,
 * with an SPB holding the user and, where needed, the UTF-8 file name tag. Backup, restore and
 * validation each build a start SPB and hand it to run. run starts the action and then queries
 * isc_info_svc_line repeatedly, collecting each non-empty line until another tag arrives or
 * running() says the action has ended. User actions drain their lines the same way but discard
 * them.
 */
#include "fbclient/FbService.h"

#include "fbclient/FbFileName.h"
#include "fbclient/FbSignals.h"
#include "fbclient/FbStatus.h"
#include "fbclient/FbXpb.h"

#include <chrono>
#include <optional>
#include <thread>

namespace fb {

ServiceManager::ServiceManager(ClientLibrary& lib, const std::string& service, const std::string& user,
                               const std::string& password)
    : m_lib(&lib)
    , m_handle(lib) {
    Xpb spb(lib, Firebird::IXpbBuilder::SPB_ATTACH);
    spb.addString(isc_spb_user_name, user);
    spb.addString(isc_spb_password, password);
    checkFileName(service);
    // Only a service name that isAscii rejects gets the UTF-8 file name tag; ASCII names are sent
    // without it.
    if (!isAscii(service))
        spb.addTag(isc_spb_utf8_filename);

    // This is held until the constructor returns, so SIGINT and SIGTERM handlers changed by the
    // attachment are put back afterwards, also when check throws.
    const KeepSignalHandling keep;
    Status st(lib);
    {
        const Utf8NameScope names;
        m_handle.reset(
            lib.provider()->attachServiceManager(st.get(), service.c_str(), spb.length(), spb.buffer()));
    }
    // The check follows the inner block, so the name scope has already ended when the status is
    // examined.
    st.check();
}

ServiceManager::ServiceManager(ClientLibrary& lib, const std::string& user, LocalTag)
    : m_lib(&lib)
    , m_handle(lib)
    , m_local(true) {
    Xpb spb(lib, Firebird::IXpbBuilder::SPB_ATTACH);
    spb.addString(isc_spb_user_name, user);
    spb.addTag(isc_spb_utf8_filename);

    const KeepSignalHandling keep;
    Status st(lib);
    {
        const Utf8NameScope names;
        m_handle.reset(
            lib.provider()->attachServiceManager(st.get(), "service_mgr", spb.length(), spb.buffer()));
    }
    st.check();
}

ServiceManager ServiceManager::local(ClientLibrary& lib, const std::string& user) {
    return ServiceManager(lib, user, LocalTag{});
}

ServiceManager::~ServiceManager() {
    // A manager made by the public constructor keeps m_local false and leaves detaching to its
    // handle member.
    if (!m_local)
        return;
    // The embedded engine's service thread still tidies up after it reports the end; an engine shut down
    // meanwhile has crashed under it at exit.
    try {
        // Errors from closing are swallowed, since an exception leaving a destructor would
        // terminate the process.
        m_handle.close();
    } catch (const Error&) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

void ServiceManager::backup(const std::string& database, const std::string& file) {
    checkFileName(database);
    checkFileName(file);
    Xpb start(*m_lib, Firebird::IXpbBuilder::SPB_START);
    start.addTag(isc_action_svc_backup);
    start.addString(isc_spb_dbname, database);
    start.addString(isc_spb_bkp_file, file);
    run(start);
}

void ServiceManager::restore(const std::string& file, const std::string& database, Indexes indexes) {
    checkFileName(database);
    checkFileName(file);
    Xpb start(*m_lib, Firebird::IXpbBuilder::SPB_START);
    start.addTag(isc_action_svc_restore);
    start.addString(isc_spb_bkp_file, file);
    start.addString(isc_spb_dbname, database);
    // isc_spb_res_create is always set; Indexes::Skip adds isc_spb_res_deactivate_idx, so Build
    // sends create alone and Skip sends create with indexes deactivated.
    start.addInt(isc_spb_options,
                 isc_spb_res_create | (indexes == Indexes::Skip ? isc_spb_res_deactivate_idx : 0));
    run(start);
}

std::vector<std::string> ServiceManager::validate(const std::string& database) {
    checkFileName(database);
    Xpb start(*m_lib, Firebird::IXpbBuilder::SPB_START);
    start.addTag(isc_action_svc_repair);
    start.addString(isc_spb_dbname, database);
    start.addInt(isc_spb_options, isc_spb_rpr_validate_db | isc_spb_rpr_full);
    return run(start);
}

bool ServiceManager::running() {
    Status st(*m_lib);
    const unsigned char request[] = {isc_info_svc_running};
    unsigned char answer[16] = {};
    m_handle->query(st.get(), 0, nullptr, sizeof request, request, sizeof answer, answer);
    st.check();
    if (answer[0] != isc_info_svc_running)
        return false;
    // The four bytes after the tag form a little-endian integer: 1, 0, 0, 0 gives 1, meaning
    // running. A reply with any other tag counts as not running.
    return (answer[1] | (answer[2] << 8) | (answer[3] << 16) | (answer[4] << 24)) != 0;
}

std::vector<std::string> ServiceManager::run(Xpb& start) {
    // The embedded engine carries the action out on a thread of its own, under the process's locale.
    std::optional<Utf8ProcessNames> processNames;
    // Utf8ProcessNames is constructed only for the local manager and lives until run returns, so
    // it covers every query below.
    if (m_local)
        processNames.emplace();
    Status st(*m_lib);
    {
        const Utf8NameScope names;
        m_handle->start(st.get(), start.length(), start.buffer());
    }
    st.check();

    std::vector<std::string> lines;
    const unsigned char request[] = {isc_info_svc_line};
    std::vector<unsigned char> answer(32000);
    for (;;) {
        m_handle->query(st.get(), 0, nullptr, sizeof request, request, static_cast<unsigned>(answer.size()),
                        answer.data());
        // An error of the action itself surfaces here, from one of the queries, not from start.
        st.check();
        if (answer[0] != isc_info_svc_line)
            break;
        // The length is little-endian in bytes 1 and 2: answer[1] = 5 and answer[2] = 0 give 5
        // bytes of text starting at offset 3.
        const unsigned length = answer[1] | (answer[2] << 8);
        // Only a non-empty line is kept. An empty one ends the loop only when running() reports
        // the action finished; otherwise the query repeats with no pause.
        if (length > 0) {
            lines.emplace_back(reinterpret_cast<const char*>(answer.data()) + 3, length);
            continue;
        }
        // An empty line also comes while a quiet action is still at work.
        if (!running())
            break;
    }
    return lines;
}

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
        // An empty line ends the loop at once, without asking running() as run does.
        if (length == 0)
            break;
    }
}

} // namespace fb
