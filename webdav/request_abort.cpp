#include "webdav/request_abort.h"

#include <dlfcn.h>
#include <neon/ne_socket.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <unordered_map>
#include <utility>

namespace webdav {

namespace {

// The one lock of every RequestAbort and of the registry below.
std::mutex g_lock;
// Guarded by g_lock: the objects alive, and which one owns each open socket.
std::set<const RequestAbort*> g_alive;
std::unordered_map<ne_socket*, RequestAbort*> g_owners;
// The object that announced the next connection of this thread. Only a
// pointer: it is looked up in g_alive before use.
thread_local RequestAbort* t_expecting = nullptr;

template <typename Function>
Function LibraryFunction(const char* name) {
    void* found = ::dlsym(RTLD_NEXT, name);
    if (found == nullptr) {
        // neon linked into the program itself: nothing to pass on to.
        std::fprintf(stderr, "mirle: %s of the neon library not found\n", name);
        std::abort();
    }
    return reinterpret_cast<Function>(found);
}

}  // namespace

struct RequestAbortAccess {
    static void Attach(RequestAbort* owner, ne_socket* socket) {
        std::lock_guard<std::mutex> lock(g_lock);
        if (g_alive.count(owner) == 0) {
            return;
        }
        owner->m_socket = socket;
        owner->m_fd = ne_sock_fd(socket);
        g_owners[socket] = owner;
        if (owner->m_aborted.load()) {
            ::shutdown(owner->m_fd, SHUT_RDWR);
        }
    }

    static void Detach(ne_socket* socket) {
        std::lock_guard<std::mutex> lock(g_lock);
        auto found = g_owners.find(socket);
        if (found != g_owners.end()) {
            found->second->m_socket = nullptr;
            found->second->m_fd = -1;
            g_owners.erase(found);
        }
    }

    static void Forget(RequestAbort* owner) {
        std::lock_guard<std::mutex> lock(g_lock);
        g_alive.erase(owner);
        if (owner->m_socket != nullptr) {
            g_owners.erase(owner->m_socket);
        }
    }
};

RequestAbort::RequestAbort() {
    std::lock_guard<std::mutex> lock(g_lock);
    g_alive.insert(this);
}

RequestAbort::~RequestAbort() {
    if (t_expecting == this) {
        t_expecting = nullptr;
    }
    RequestAbortAccess::Forget(this);
}

void RequestAbort::ExpectConnection() {
    t_expecting = this;
}

void RequestAbort::Abort() {
    std::lock_guard<std::mutex> lock(g_lock);
    m_aborted.store(true);
    if (m_fd >= 0) {
        // Not close(): the descriptor stays neon's until it closes it.
        ::shutdown(m_fd, SHUT_RDWR);
    }
}

ne_socket* RequestAbort::Socket() const {
    std::lock_guard<std::mutex> lock(g_lock);
    return m_socket;
}

}  // namespace webdav

// The wrappers described in request_abort.h. They replace neon's exported
// functions of the same names for the whole process and call the library's
// own; they must keep neon's signatures exactly.
extern "C" int ne_sock_connect(ne_socket* sock, const ne_inet_addr* addr, unsigned int port) {
    static const auto library =
        webdav::LibraryFunction<int (*)(ne_socket*, const ne_inet_addr*, unsigned int)>(
            "ne_sock_connect");
    const int result = library(sock, addr, port);
    // A failed attempt keeps the owner for neon's try at the host's next
    // address.
    if (result == 0 && webdav::t_expecting != nullptr) {
        webdav::RequestAbortAccess::Attach(std::exchange(webdav::t_expecting, nullptr), sock);
    }
    return result;
}

extern "C" int ne_sock_close(ne_socket* sock) {
    static const auto library = webdav::LibraryFunction<int (*)(ne_socket*)>("ne_sock_close");
    webdav::RequestAbortAccess::Detach(sock);
    return library(sock);
}
