#pragma once

#include <memory>
#include <string>

namespace Firebird {
class IMaster;
class IProvider;
class IUtil;
} // namespace Firebird

namespace fb {

// One loaded client library. A library stays loaded until the process ends and is shared by
// every connection that names the same file; it is never unloaded (unloading the engine crashes).
class ClientLibrary {
public:
    // Loads the library by file name the first time it is asked for.
    // Throws LoadError "Can't load library %s " or "System Error.  Code: %d.\n%s".
    static ClientLibrary& load(const std::string& fileName);
    // Shuts down every loaded engine: call once at program exit, after every attachment is gone.
    static void shutdownAll() noexcept;

    ClientLibrary(const ClientLibrary&) = delete;
    ClientLibrary& operator=(const ClientLibrary&) = delete;
    ~ClientLibrary();

    const std::string& fileName() const { return m_fileName; }
    Firebird::IMaster* master() const { return m_master; }
    Firebird::IProvider* provider() const { return m_provider; }
    Firebird::IUtil* util() const { return m_util; }

private:
    ClientLibrary(std::string fileName, Firebird::IMaster* master);
    void shutdown() noexcept;

    std::string m_fileName;
    Firebird::IMaster* m_master = nullptr;
    Firebird::IProvider* m_provider = nullptr;
    Firebird::IUtil* m_util = nullptr;
    bool m_shutDown = false;
};

} // namespace fb
