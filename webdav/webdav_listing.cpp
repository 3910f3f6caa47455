// Folder listings: PROPFIND with depth 1 and its multi-status reply.
#include <neon/ne_basic.h>
#include <neon/ne_props.h>
#include <neon/ne_request.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "webdav/listing_entry.h"
#include "webdav/unparsed_members.h"
#include "webdav/webdav.h"
#include "webdav/webdav_internal.h"

namespace webdav {

namespace {

const ne_propname kListProperties[] = {
    {"DAV:", "resourcetype"},
    {"DAV:", "getcontentlength"},
    {"DAV:", "getlastmodified"},
    {nullptr, nullptr},
};

// One listing in progress.
struct ListContext {
    std::string requestedPath;
    std::vector<Resource>* members;
};

}  // namespace

void WebDAV::Callbacks::ListResult(void* userdata, const ne_uri* uri,
                                   const ne_prop_result_set* set) {
    auto* context = static_cast<ListContext*>(userdata);
    if (uri == nullptr || uri->path == nullptr) {
        return;
    }
    // Only the path of an absolute href counts: servers behind a proxy or
    // with several names often give their own host name, and a path is
    // all that a later request can use anyway.
    static const ne_propname kResourceType = {"DAV:", "resourcetype"};
    static const ne_propname kLength = {"DAV:", "getcontentlength"};
    static const ne_propname kModified = {"DAV:", "getlastmodified"};
    const char* type = ne_propset_value(set, &kResourceType);
    bool isCollection = type != nullptr && std::strstr(type, "<DAV:collection") != nullptr;
    std::optional<Resource> entry =
        MakeListingEntry(context->requestedPath, uri->path, isCollection,
                         ne_propset_value(set, &kLength), ne_propset_value(set, &kModified));
    if (entry) {
        context->members->push_back(std::move(*entry));
    }
}

bool WebDAV::ListOnce(const std::string& path, std::vector<Resource>* members, bool* redirect) {
    *redirect = false;
    const std::unique_ptr<ne_propfind_handler, decltype(&ne_propfind_destroy)> handler(
        ne_propfind_create(m_session, path.c_str(), NE_DEPTH_ONE), &ne_propfind_destroy);
    ne_request* request = ne_propfind_get_request(handler.get());
    if (!m_userAgent.empty()) {
        ne_add_request_header(request, "User-Agent", m_userAgent.c_str());
    }
    ListContext context{path, members};
    UnparsedMembers unparsed;
    unparsed.Attach(request);
    int result =
        ne_propfind_named(handler.get(), kListProperties, &Callbacks::ListResult, &context);
    int status = ne_get_status(request)->code;
    OnStatusValue(status);
    if (result == NE_OK && status == 207) {
        AddUnparsedMembers(path, unparsed.Take(), members);
    }
    std::string redirected;
    if (FindSlashRedirect(request, m_scheme, m_host, m_port, path, &redirected)) {
        *redirect = true;
    }
    if (result != NE_OK) {
        NoteNeonFailure(result, request);
        // A multi-status reply that could not be read: broken XML, unless
        // the connection itself failed.
        if (status == 207 &&
            (m_failure.kind == FailureKind::BadReply || m_failure.kind == FailureKind::Status)) {
            NoteFailure(FailureKind::MalformedXml);
        }
    } else if (status != 207) {
        NoteStatusFailure(request);
        if (status / 100 == 2) {
            m_failure.kind = FailureKind::NotMultiStatus;
        }
    }
    // Only a multi-status reply is a listing; anything else (a 200 with a web
    // page, an error) is a failed listing, not an empty folder.
    return result == NE_OK && status == 207;
}

bool WebDAV::GetList(const std::string& path, std::vector<Resource>* members) {
    members->clear();
    if (m_session == nullptr) {
        NoteFailure(FailureKind::NotConnected);
        return false;
    }
    bool redirect = false;
    bool ok = ListOnce(path, members, &redirect);
    if (!ok && redirect) {
        members->clear();
        ok = ListOnce(path + "/", members, &redirect);
    }
    if (!ok) {
        members->clear();
    }
    return ok;
}

}  // namespace webdav
