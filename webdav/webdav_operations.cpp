// Operations on remote files and folders that move no file contents:
// MKCOL, DELETE, MOVE, COPY and the existence check.
#include <neon/ne_basic.h>
#include <neon/ne_request.h>
#include <neon/ne_session.h>

#include <cstring>
#include <functional>

#include "webdav/webdav.h"
#include "webdav/webdav_internal.h"

namespace webdav {

namespace {

const char kExistsBody[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<propfind xmlns=\"DAV:\"><prop><resourcetype/></prop></propfind>";

}  // namespace

bool WebDAV::SimpleOnce(const char* method, const std::string& path, bool* redirect) {
    *redirect = false;
    const RequestPtr request = CreateRequest(method, path);
    if (request == nullptr) {
        return false;
    }
    int status = 0;
    int result = Dispatch(request.get(), &status);
    std::string redirected;
    if (result == NE_OK &&
        FindSlashRedirect(request.get(), m_scheme, m_host, m_port, path, &redirected)) {
        *redirect = true;
    }
    if (result == NE_OK && status == 207) {
        NoteStatusFailure(request.get());
    }
    // A 207 answer to DELETE, MOVE or COPY lists members that failed.
    return result == NE_OK && status / 100 == 2 && status != 207;
}

bool WebDAV::MakeCollection(const std::string& path) {
    bool redirect = false;
    return SimpleOnce("MKCOL", path, &redirect);
}

bool WebDAV::Delete(const std::string& path) {
    return ServerSide([&] {
        bool redirect = false;
        return SimpleOnce("DELETE", path, &redirect) ||
               (redirect && SimpleOnce("DELETE", path + "/", &redirect));
    });
}

bool WebDAV::ServerSide(const std::function<bool()>& call) {
    if (m_session == nullptr) {
        NoteFailure(FailureKind::NotConnected);
        return false;
    }
    UseReadTimeout(m_serverSideTimeout);
    const bool ok = call();
    UseReadTimeout(m_readTimeout);
    return ok;
}

bool WebDAV::GetFileProperty(const std::string& path) {
    const RequestPtr request = CreateRequest("PROPFIND", path);
    if (request == nullptr) {
        return false;
    }
    ne_add_request_header(request.get(), "Depth", "0");
    ne_add_request_header(request.get(), "Content-Type", "application/xml");
    ne_set_request_body_buffer(request.get(), kExistsBody, sizeof kExistsBody - 1);
    int status = 0;
    int result = Dispatch(request.get(), &status);
    std::string redirected;
    // A redirect to the same path with "/" names an existing collection.
    return result == NE_OK &&
           (status / 100 == 2 ||
            FindSlashRedirect(request.get(), m_scheme, m_host, m_port, path, &redirected));
}

bool WebDAV::Move(const std::string& source, const std::string& target, bool overwrite) {
    return ServerSide([&] { return CopyOrMove("MOVE", source, target, overwrite); });
}

bool WebDAV::Copy(const std::string& source, const std::string& target, bool overwrite) {
    return ServerSide([&] { return CopyOrMove("COPY", source, target, overwrite); });
}

bool WebDAV::CopyOrMove(const char* method, const std::string& source, const std::string& target,
                        bool overwrite) {
    if (m_session == nullptr) {
        NoteFailure(FailureKind::NotConnected);
        return false;
    }
    // The Destination header must be an absolute URL on this server.
    std::string destination = m_scheme + "://" + ne_get_server_hostport(m_session) + target;
    std::string from = source;
    for (int round = 0; round < 2; ++round) {
        const RequestPtr request = CreateRequest(method, from);
        ne_add_request_header(request.get(), "Destination", destination.c_str());
        ne_add_request_header(request.get(), "Overwrite", overwrite ? "T" : "F");
        if (std::strcmp(method, "COPY") == 0) {
            ne_add_request_header(request.get(), "Depth", "infinity");
        }
        int status = 0;
        int result = Dispatch(request.get(), &status);
        std::string redirected;
        bool follow = round == 0 && result == NE_OK &&
                      FindSlashRedirect(request.get(), m_scheme, m_host, m_port, from, &redirected);
        if (result == NE_OK && status == 207) {
            NoteStatusFailure(request.get());
        }
        // Whether the target existed does not show in the code: lighttpd
        // answers 200 for a folder, nginx 204 for a new file and 201 over an
        // existing folder, where RFC 4918 has 201 for new and 204 for replaced.
        if (result == NE_OK && status / 100 == 2 && status != 207) {
            return true;
        }
        if (!follow) {
            return false;
        }
        // The source is a collection after all: its Destination must name
        // one too, or some servers (nginx) refuse the pair.
        from = redirected;
        if (destination.back() != '/') {
            destination += '/';
        }
    }
    return false;
}

}  // namespace webdav
