#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "webdav/resource.h"

struct ne_request_s;
struct ne_xml_parser_s;

namespace webdav {

// A second reading of a PROPFIND reply, beside neon's own, for the members
// neon drops without a word: those whose href is no valid URI. nginx's
// dav_ext module sends "[" and "]" in names unescaped ("/dav/a[1].txt"); a
// listing without such a file would let an upload replace it unasked.
class UnparsedMembers {
public:
    // One member as the server described it in its 200 propstat.
    struct Member {
        std::string href;  // escaped where the server did not, else as sent
        bool collection = false;
        bool hasLength = false;
        std::string length;
        bool hasModified = false;
        std::string modified;
    };

    UnparsedMembers();
    ~UnparsedMembers();
    UnparsedMembers(const UnparsedMembers&) = delete;
    UnparsedMembers& operator=(const UnparsedMembers&) = delete;

    // Reads the multi-status body of every answer to `request` from now on.
    void Attach(ne_request_s* request);

    // Reads the next bytes of a multi-status body as Attach's reader does.
    void Feed(const char* block, std::size_t length);
    // The members read whose href neon's URI parser refuses as sent but
    // accepts once escaped. Empty when the body was not well-formed.
    std::vector<Member> Take();

    // The href with the characters a URI cannot hold percent-escaped;
    // escapes already present stay.
    static std::string EscapeHref(const std::string& href);

private:
    struct Reader;
    struct ParserDeleter {
        void operator()(ne_xml_parser_s* parser) const;
    };
    std::unique_ptr<Reader> m_reader;
    std::unique_ptr<ne_xml_parser_s, ParserDeleter> m_parser;
};

// Appends the entries of `unparsed` that belong in the listing of `folder`
// (escaped, as requested), checked by MakeListingEntry like the others; an
// href without a scheme or leading "/" is taken as relative to the folder.
void AddUnparsedMembers(const std::string& folder,
                        const std::vector<UnparsedMembers::Member>& unparsed,
                        std::vector<Resource>* members);

}  // namespace webdav
