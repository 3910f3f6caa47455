#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "webdav/resource.h"

// One entry of a transfer tree: a file, or a folder with the entries found in
// it, in the order the listing or the folder search returned them.
class Node {
public:
    Node() = default;
    explicit Node(const webdav::Resource& entry) : resource(entry) {}
    Node(const Node&) = default;
    Node& operator=(const Node&) = default;
    Node(Node&&) = default;
    Node& operator=(Node&&) = default;
    virtual ~Node() = default;

    webdav::Resource resource;
    std::vector<Node> children;
    // Remote entries only: the path as the server listed it (escaped), empty
    // for entries that came from the task itself. The plain path cannot tell
    // "a%2Fb" from the folder "a" with "b" in it, so the escaped form is what
    // decides whether the name is safe and what the log shows of a refused one.
    std::string listedPath;
    // The name cannot be a local file or folder name ("", ".", "..", a "/" or
    // a NUL in it): a download refuses it, and a folder of that name is not
    // listed.
    bool unsafeName = false;
};

// The files of a tree and their listed sizes added up: what a transfer of it
// has to move, known before the first byte does.
struct TreeTotals {
    std::int64_t files = 0;
    std::int64_t bytes = 0;
};
TreeTotals CountTree(const std::vector<Node>& list);

// The last component of a local path ("" for "/").
std::string LocalBaseName(const std::string& path);

// Why an entry of a local folder search is left out of an upload; the walk
// logs it.
struct LocalSkip {
    std::string path;
    const char* reason;
};

// Fills node.children with the entries of the local folder node.resource
// (a plain POSIX path), every level down. Hidden entries are included, "."
// and ".." are not; entries come in the order the folder search returned
// them. A folder that cannot be read gives no children.
//
// Symbolic links are followed, as the file manager shows them: a link to a
// file is uploaded as that file, a link to a folder as that folder. A folder
// that is already being walked further up this branch (a link back to an
// ancestor, or a bind mount of it) is not entered again and goes to
// `skipped`, so a link cannot make the walk endless. Entries that are neither
// files nor folders (devices, pipes, sockets) go to `skipped` as well: reading
// a pipe would wait forever. A dangling link stays a file; its upload fails
// and is logged like any other.
//
// `cancelled` is asked before each folder is searched; once it says true the
// search stops where it is.
void BuildLocalTree(Node& node, const std::function<bool()>& cancelled,
                    std::vector<LocalSkip>& skipped);
