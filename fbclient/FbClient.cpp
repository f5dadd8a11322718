#include "fbclient/FbClient.h"

#include "fbclient/FbStatus.h"

#include <dlfcn.h>

#include <cstdlib>
#include <map>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
// The Firebird engine, its character-set plugin and the ICU caches it loads keep process-lifetime
// allocations of their own. Only those are exempt from leak checking; every binary that loads the
// client library gets this list.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfbclient.so\n"
           "leak:libEngine12.so\n"
           "leak:libfbintl.so\n"
           "leak:libicuuc.so\n"
           "leak:libicui18n.so\n";
}

// A tally of those exempt blocks at exit is no finding, and would end up in a program's output.
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}

// The sanitizer's tracking of dynamic thread-local storage misreads the engine's accesses to it
// and the leak checker then crashes walking the bogus records at exit. Untracked, those blocks are
// the engine's own; heap, stacks, globals and static TLS are still scanned.
extern "C" const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}
#endif

namespace fb {

namespace {

using MasterEntry = Firebird::IMaster* (*)();

// dlsym has no error number of its own; 127 is the code a missing procedure gets on the
// original platform, and the loader's text says which symbol was missing.
constexpr int kMissingEntryCode = 127;

struct Registry {
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<ClientLibrary>> libraries;
    bool exitHookInstalled = false;
};

Registry& registry() {
    static Registry r;
    return r;
}

} // namespace

ClientLibrary::ClientLibrary(std::string fileName, Firebird::IMaster* master)
    : m_fileName(std::move(fileName))
    , m_master(master)
    , m_provider(master->getDispatcher())
    , m_util(master->getUtilInterface()) {}

// The engine is shut down by shutdownAll (at the latest at exit), never from here: at static
// destruction time the library has already cleaned up after itself.
ClientLibrary::~ClientLibrary() = default;

ClientLibrary& ClientLibrary::load(const std::string& fileName) {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    if (auto it = reg.libraries.find(fileName); it != reg.libraries.end())
        return *it->second;

    void* handle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw LoadError("Can't load library " + fileName + " ");

    dlerror();
    auto entry = reinterpret_cast<MasterEntry>(dlsym(handle, "fb_get_master_interface"));
    if (!entry) {
        const char* why = dlerror();
        // Deliberately no dlclose: a half-initialised library is safer left alone.
        throw LoadError("System Error.  Code: " + std::to_string(kMissingEntryCode) + ".\n" +
                        (why ? why : "The specified procedure could not be found."));
    }
    auto lib = std::unique_ptr<ClientLibrary>(new ClientLibrary(fileName, entry()));
    if (!reg.exitHookInstalled) {
        // Registered after the library's own exit handlers, so it runs before them.
        reg.exitHookInstalled = true;
        std::atexit([] { ClientLibrary::shutdownAll(); });
    }
    return *reg.libraries.emplace(fileName, std::move(lib)).first->second;
}

void ClientLibrary::shutdownAll() noexcept {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    for (auto& [name, lib] : reg.libraries)
        lib->shutdown();
}

void ClientLibrary::shutdown() noexcept {
    if (m_shutDown || !m_provider)
        return;
    m_shutDown = true;
    Status st(*this);
    m_provider->shutdown(st.get(), 0, fb_shutrsn_app_stopped);
}

} // namespace fb
