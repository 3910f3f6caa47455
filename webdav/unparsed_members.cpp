/*
 * Reads a multi-status body a second time with a neon XML parser of its own, fed either by the
 * response body reader that Attach installs or by Feed. The Reader's Start, Text and End handlers
 * give each element a state decided by its parent's state. For each response they collect an href
 * and the properties of the propstats whose status is 2xx. At the response's end the member is
 * kept only when neon's URI parser refuses its href but accepts it once escaped. Take ends the
 * document and hands the kept members over, and AddUnparsedMembers turns them into listing
 * entries.
 */
#include "webdav/unparsed_members.h"

#include <neon/ne_207.h>
#include <neon/ne_request.h>
#include <neon/ne_uri.h>
#include <neon/ne_xml.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/path_join.h"
#include "webdav/listing_entry.h"
#include "webdav/utils.h"

namespace webdav {

namespace {

// The element states of a multi-status body, by place: only these matter.
enum State : int {
    // Values start at 1: neon takes a start handler's 0 as declining the element and a negative
    // value as an abort, so every element, even an unknown one, is accepted with a positive state.
    kOther = 1,
    kMultistatus,
    kResponse,
    kHref,
    kPropstat,
    kProp,
    kStatus,
    kResourcetype,
    kCollection,
    kLength,
    kModified,
};

bool IsDav(const char* nspace, const char* name, const char* wanted) {
    return nspace != nullptr && std::strcmp(nspace, "DAV:") == 0 && std::strcmp(name, wanted) == 0;
}

std::string Trimmed(const std::string& text) {
    const char* blanks = " \t\r\n";
    const std::size_t start = text.find_first_not_of(blanks);
    if (start == std::string::npos) {
        return {};
    }
    return text.substr(start, text.find_last_not_of(blanks) - start + 1);
}

bool IsValidUri(const std::string& text) {
    ne_uri uri{};
    const bool valid = ne_uri_parse(text.c_str(), &uri) == 0;
    ne_uri_free(&uri);
    return valid;
}

}  // namespace

struct UnparsedMembers::Reader {
    std::vector<Member> members;
    Member current;
    // Kept apart from current until the propstat's status is known, so a propstat with a 404
    // status never adds to the member.
    Member inPropstat;  // the properties of the propstat being read
    std::string text;
    bool propstatOk = false;

    static int Start(void* userdata, int parent, const char* nspace, const char* name,
                     const char**) {
        auto* self = static_cast<Reader*>(userdata);
        int state = kOther;
        // Each state depends on the parent's, so a DAV: element counts only in its place: an href
        // inside a propstat, or a prop below an unknown element, stays kOther.
        if (parent == NE_XML_STATEROOT && IsDav(nspace, name, "multistatus")) {
            state = kMultistatus;
        } else if (parent == kMultistatus && IsDav(nspace, name, "response")) {
            state = kResponse;
            self->current = Member();
        } else if (parent == kResponse && IsDav(nspace, name, "href")) {
            state = kHref;
        } else if (parent == kResponse && IsDav(nspace, name, "propstat")) {
            state = kPropstat;
            self->inPropstat = Member();
            // A propstat without a status element stays not OK.
            self->propstatOk = false;
        } else if (parent == kPropstat && IsDav(nspace, name, "prop")) {
            state = kProp;
        } else if (parent == kPropstat && IsDav(nspace, name, "status")) {
            state = kStatus;
        } else if (parent == kProp && IsDav(nspace, name, "resourcetype")) {
            state = kResourcetype;
        } else if (parent == kProp && IsDav(nspace, name, "getcontentlength")) {
            state = kLength;
        } else if (parent == kProp && IsDav(nspace, name, "getlastmodified")) {
            state = kModified;
        } else if (parent == kResourcetype && IsDav(nspace, name, "collection")) {
            state = kCollection;
        }
        // The collected text belongs to the element opened last.
        self->text.clear();
        return state;
    }

    static int Text(void* userdata, int state, const char* cdata, size_t length) {
        auto* self = static_cast<Reader*>(userdata);
        if (state == kHref || state == kStatus || state == kLength || state == kModified) {
            // Character data may arrive in several pieces, so it is appended.
            self->text.append(cdata, length);
        }
        return 0;
    }

    static int End(void* userdata, int state, const char*, const char*) {
        auto* self = static_cast<Reader*>(userdata);
        switch (state) {
            case kHref:
                self->current.href = Trimmed(self->text);
                break;
            case kStatus: {
                ne_status status{};
                // OK only for a status line neon can parse with a 2xx code, e.g. "HTTP/1.1 200
                // OK"; "HTTP/1.1 404 Not Found" leaves the propstat's properties out.
                self->propstatOk = ne_parse_statusline(Trimmed(self->text).c_str(), &status) == 0 &&
                                   status.code / 100 == 2;
                ne_free(status.reason_phrase);
                break;
            }
            case kCollection:
                self->inPropstat.collection = true;
                break;
            case kLength:
                self->inPropstat.hasLength = true;
                self->inPropstat.length = Trimmed(self->text);
                break;
            case kModified:
                self->inPropstat.hasModified = true;
                self->inPropstat.modified = Trimmed(self->text);
                break;
            case kPropstat:
                if (self->propstatOk) {
                    Member& m = self->current;
                    // The collection flag is or-ed across OK propstats, while a later OK
                    // propstat's length or date replaces an earlier one.
                    m.collection = m.collection || self->inPropstat.collection;
                    if (self->inPropstat.hasLength) {
                        m.hasLength = true;
                        m.length = self->inPropstat.length;
                    }
                    if (self->inPropstat.hasModified) {
                        m.hasModified = true;
                        m.modified = self->inPropstat.modified;
                    }
                }
                break;
            case kResponse:
                // Only what neon dropped; the rest it has handed over itself.
                if (!self->current.href.empty() && !IsValidUri(self->current.href)) {
                    std::string escaped = EscapeHref(self->current.href);
                    // An href still refused after escaping is dropped; "/dav/a[1].txt", for
                    // example, is kept as "/dav/a%5B1%5D.txt".
                    if (IsValidUri(escaped)) {
                        self->current.href = std::move(escaped);
                        self->members.push_back(std::move(self->current));
                    }
                }
                break;
            default:
                break;
        }
        return 0;
    }

    // Only the body of a 207 answer is read; a non-zero return accepts it for Read.
    static int Accept(void*, ne_request*, const ne_status* status) { return status->code == 207; }

    static int Read(void* userdata, const char* block, size_t length) {
        // A body neon's parser takes but this one does not is neon's to
        // judge: the reading just stops, the request goes on.
        auto* parser = static_cast<ne_xml_parser*>(userdata);
        // After the first parse error, further blocks are skipped, so Take sees the failure.
        if (length > 0 && !ne_xml_failed(parser)) {
            ne_xml_parse(parser, block, length);
        }
        return 0;
    }
};

void UnparsedMembers::ParserDeleter::operator()(ne_xml_parser_s* parser) const {
    ne_xml_destroy(parser);
}

UnparsedMembers::UnparsedMembers()
    : m_reader(std::make_unique<Reader>()), m_parser(ne_xml_create()) {
    // The XML handlers get the reader as user data, while Attach and Feed pass the parser itself
    // to Read.
    ne_xml_push_handler(m_parser.get(), &Reader::Start, &Reader::Text, &Reader::End,
                        m_reader.get());
}

// The parser's handler points into the reader: the parser goes first.
UnparsedMembers::~UnparsedMembers() {
    m_parser.reset();
}

void UnparsedMembers::Attach(ne_request_s* request) {
    ne_add_response_body_reader(request, &Reader::Accept, &Reader::Read, m_parser.get());
}

void UnparsedMembers::Feed(const char* block, std::size_t length) {
    Reader::Read(m_parser.get(), block, length);
}

std::vector<UnparsedMembers::Member> UnparsedMembers::Take() {
    // The end of the document is only known once it is told.
    if (!ne_xml_failed(m_parser.get())) {
        // A length of 0 tells neon's parser the body is complete, so an unclosed document fails
        // here.
        ne_xml_parse(m_parser.get(), "", 0);
    }
    if (ne_xml_failed(m_parser.get())) {
        // A body that is not well-formed gives no members at all, not even those read before the
        // error.
        return {};
    }
    return std::move(m_reader->members);
}

std::string UnparsedMembers::EscapeHref(const std::string& href) {
    // Of an absolute URL only the path: "[" and "]" belong in an IPv6 host.
    std::size_t pathStart = 0;
    const std::size_t scheme = href.find("://");
    if (href.starts_with("//") || (scheme != std::string::npos && scheme < href.find('/'))) {
        const std::size_t authority = href.starts_with("//") ? 2 : scheme + 3;
        pathStart = std::min(href.find('/', authority), href.size());
    }
    return href.substr(0, pathStart) +
           PercentEncodeRawBytes(std::string_view(href).substr(pathStart), "\"<>\\^`{|}[]");
}

void AddUnparsedMembers(const std::string& folder,
                        const std::vector<UnparsedMembers::Member>& unparsed,
                        std::vector<Resource>* members) {
    for (const UnparsedMembers::Member& member : unparsed) {
        std::string href = member.href;
        // front() is read without a check because the Reader keeps only non-empty hrefs.
        if (href.front() != '/' && href.find("://") == std::string::npos) {
            href = JoinPath(folder, href);
        }
        std::optional<Resource> entry = MakeListingEntry(
            folder, href, member.collection, member.hasLength ? member.length.c_str() : nullptr,
            member.hasModified ? member.modified.c_str() : nullptr);
        // Members that MakeListingEntry refuses are dropped.
        if (entry) {
            members->push_back(std::move(*entry));
        }
    }
}

}  // namespace webdav
