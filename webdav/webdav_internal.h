// Shared by the files that make up WebDAV; not for other users of the class.
#pragma once

#include <neon/ne_props.h>
#include <neon/ne_request.h>
#include <neon/ne_session.h>
#include <neon/ne_ssl.h>
#include <neon/ne_uri.h>
#include <sys/types.h>

#include <string>

#include "webdav/webdav.h"

namespace webdav {

// The C callbacks neon calls, with access to the object's private state.
struct WebDAV::Callbacks {
    static int ServerCredentials(void* userdata, const char* realm, int attempt, char* userName,
                                 char* password);
    static int ProxyCredentials(void* userdata, const char* realm, int attempt, char* userName,
                                char* password);
    static int Offer(int attempt, const std::string& name, const std::string& secret,
                     char* userName, char* password);
    static int Verify(void* userdata, int failures, const ne_ssl_certificate* certificate);
    static void Notify(void* userdata, ne_session_status status,
                       const ne_session_status_info* info);
    // The body of a PUT (userdata is the upload's PutBody).
    static ssize_t ProvideBody(void* userdata, char* buffer, size_t length);
    // One member of a listing (userdata is the listing's ListContext).
    static void ListResult(void* userdata, const ne_uri* uri, const ne_prop_result_set* set);
};

// When `request` was answered by a redirect from `path` to the same path with
// a "/" added, on the same server, gives that path in our own escaping.
bool FindSlashRedirect(ne_request* request, const std::string& scheme, const std::string& host,
                       unsigned port, const std::string& path, std::string* redirected);

}  // namespace webdav
