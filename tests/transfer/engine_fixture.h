#pragma once

// The engine tests' stand-ins for the window side (progress windows, the
// questions, the done queue), the log they collect, and the fixtures that run
// tasks on the real dispatcher against Apache or a canned server.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "log/log.h"
#include "support/apache_server.h"
#include "support/canned_http_server.h"
#include "support/captured_log.h"
#include "support/files.h"
#include "support/shared_apache.h"
#include "support/temp_dir.h"
#include "transfer/progress_window.h"
#include "transfer/task_dispatcher.h"
#include "transfer/task_done_queue.h"
#include "transfer/task_notify.h"
#include "transfer/transfer_thread.h"
#include "transfer/transfer_tree.h"
#include "transfer/user_questions.h"
#include "webdav/my_webdav.h"

namespace enginetest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::ApacheServer;

// --- Log --------------------------------------------------------------------------

// The running test's log, kept by its fixture; read from helpers that are not
// part of the fixture, some on a worker's thread.
inline testsupport::CapturedLog* g_log = nullptr;

inline std::vector<std::string> LogLines() {
    return g_log->Lines();
}

inline std::size_t LogCount() {
    return g_log->Count();
}

inline void ClearLog() {
    g_log->Clear();
}

inline bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

// --- Window side stand-ins ---------------------------------------------------------

// The progress windows: remembers each worker, as the real window does, so a
// test can press "cancel" or read what the worker publishes.
class Windows : public ProgressWindowFactory {
public:
    std::unique_ptr<ProgressWindow> Create(std::uint32_t, TaskWorker& worker,
                                           TaskDoneTarget*) override {
        workers.push_back(dynamic_cast<CTransferThread*>(&worker));
        return std::make_unique<Window>();
    }
    std::vector<CTransferThread*> workers;

private:
    class Window : public ProgressWindow {
    public:
        void Destroy() override {}
    };
};

// Answers questions from a script and records them. A script that returns
// nothing leaves the question open; the test answers it (or not) later.
class ScriptedQuestions : public UserQuestions {
public:
    struct Asked {
        bool overwrite;
        TaskDoneTarget* owner;
        std::string text;
        std::size_t logLinesBefore;  // log lines written when it was asked
    };
    using Script = std::function<std::optional<int>(std::size_t index, const std::string& text)>;

    // Set before the task starts.
    void SetScript(Script script) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_script = std::move(script);
    }

    void AskOverwrite(std::uint32_t, TaskDoneTarget* owner, const std::string& path,
                      std::shared_ptr<PendingAnswer> answer) override {
        Record(true, owner, path, std::move(answer));
    }
    void AskYesNo(std::uint32_t, const std::string& text,
                  std::shared_ptr<PendingAnswer> answer) override {
        Record(false, nullptr, text, std::move(answer));
    }
    void AskChoice(std::uint32_t, const std::string& text, const std::vector<std::string>&,
                   std::shared_ptr<PendingAnswer> answer) override {
        Record(false, nullptr, text, std::move(answer));
    }

    std::vector<Asked> AskedSoFar() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_asked;
    }
    // The question left open, once it is asked.
    std::shared_ptr<PendingAnswer> WaitOpen(std::chrono::milliseconds timeout = 60s) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, timeout, [this] { return m_open != nullptr; });
        return m_open;
    }

private:
    void Record(bool overwrite, TaskDoneTarget* owner, const std::string& text,
                std::shared_ptr<PendingAnswer> answer) {
        std::optional<int> value;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const std::size_t index = m_asked.size();
            m_asked.push_back({overwrite, owner, text, LogCount()});
            value = m_script ? m_script(index, text) : std::nullopt;
            if (!value) {
                m_open = answer;
                m_changed.notify_all();
            }
        }
        if (value) {
            answer->Resolve(*value);
        }
    }

    Script m_script;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Asked> m_asked;
    std::shared_ptr<PendingAnswer> m_open;
};

inline std::optional<int> Always(OverwriteAnswer answer) {
    return static_cast<int>(answer);
}

// --- Files -------------------------------------------------------------------------

using testsupport::ReadFile;
using testsupport::WriteFile;

using TempFolder = testsupport::TempDir;

// Every entry below `root`, relative, folders with a trailing "/".
inline std::set<std::string> LocalEntries(const std::string& root) {
    std::set<std::string> entries;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::string relative = fs::relative(it->path(), root).string();
        entries.insert(it->is_directory() ? relative + "/" : relative);
    }
    return entries;
}

inline webdav::Resource Entry(const std::string& path, bool folder) {
    webdav::Resource resource;
    resource.SetPath(path);
    resource.SetType(folder ? webdav::Resource::Collection : webdav::Resource::File);
    return resource;
}

// One connection unless `connections` says otherwise: the walk's order, which
// most tests check, holds only then.
inline Task MakeTask(TaskKind kind, const std::string& url, std::vector<webdav::Resource> sources,
                     std::vector<webdav::Resource> destinations = {}, int connections = 1) {
    Task task;
    task.kind = kind;
    task.connections = connections;
    task.endpoint.url = url;
    task.sources = std::move(sources);
    task.destinations = std::move(destinations);
    return task;
}

// Files of a tree in the order a walk meets them, relative to its root.
inline void Flatten(const Node& node, const std::string& prefix, std::vector<std::string>& order) {
    for (const Node& child : node.children) {
        std::string name = fs::path(child.resource.GetPath()).lexically_normal().string();
        while (!name.empty() && name.back() == '/') {
            name.pop_back();
        }
        name = name.substr(name.find_last_of('/') + 1);
        if (child.resource.GetType() == webdav::Resource::Collection) {
            Flatten(child, prefix + name + "/", order);
        } else {
            order.push_back(prefix + name);
        }
    }
}

// --- Fixture -----------------------------------------------------------------------

class Environment : public ::testing::Environment {
public:
    void SetUp() override { webdav::WebDAV::Init(); }
    void TearDown() override { webdav::WebDAV::Exit(); }
};
inline const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

struct Finished {
    Task task;
    bool cancelled = false;
};

class EngineTest : public ::testing::Test {
protected:
    EngineTest() { g_log = &m_log; }
    ~EngineTest() override { g_log = nullptr; }

    void SetUp() override {
        ASSERT_FALSE(m_local.Path().empty());
        InstallTransferThreadFactory(m_dispatcher, &m_questions);
        m_dispatcher.SetNotifyTarget(&m_done);
        m_dispatcher.SetProgressWindowFactory(&m_windows);
    }
    void TearDown() override {
        m_dispatcher.StopAll();
        Log::Destroy();
    }

    // Waits for the next done notification and retires its task.
    Finished RetireNext() {
        Finished finished;
        std::optional<std::uint32_t> id = m_done.WaitPop(60s);
        if (!id) {
            ADD_FAILURE() << "no task finished in time";
            return finished;
        }
        m_dispatcher.RetireTask(*id, finished.task, finished.cancelled);
        return finished;
    }
    Finished Run(const Task& task) {
        m_dispatcher.AddTask(task);
        return RetireNext();
    }

    testsupport::CapturedLog m_log;
    TempFolder m_local;
    ScriptedQuestions m_questions;
    TaskDoneQueue m_done;
    Windows m_windows;
    TaskDispatcher m_dispatcher;
};

// Tasks against the /dav/ folder of a real server.
class RemoteEngineTest : public EngineTest {
protected:
    // Empties the server's folders and connects the client that makes the
    // tests' remote content.
    void UseServer(testsupport::DavServer* server) {
        m_remote = server;
        m_remote->Clear();
        m_url = m_remote->HttpUrl("/dav/");
        // Content is made over WebDAV: the server's workers may run as
        // another user and could not write into folders made here.
        ASSERT_TRUE(m_setup.Connect(m_url));
    }

    void RemoteFolder(const std::string& path) { ASSERT_TRUE(m_setup.MakeCollection(path)); }
    void RemoteFile(const std::string& path, const std::string& data) {
        const std::string staging = m_local.Path(".staging");
        WriteFile(staging, data);
        ASSERT_TRUE(m_setup.Put(path, staging)) << path;
        fs::remove(staging);
    }
    std::string RemoteData(const std::string& path) { return ReadFile(m_remote->LocalPath(path)); }
    bool RemoteExists(const std::string& path) { return fs::exists(m_remote->LocalPath(path)); }
    // Files under a remote folder in the order the server lists them.
    std::vector<std::string> RemoteWalkOrder(const std::string& folder) {
        Node root(Entry(folder, true));
        std::function<void(Node&)> build = [&](Node& node) {
            std::vector<webdav::Resource> members;
            EXPECT_TRUE(m_setup.GetList(node.resource.GetPath(), &members));
            for (const webdav::Resource& member : members) {
                Node child(member);
                if (child.resource.GetType() == webdav::Resource::Collection) {
                    build(child);
                }
                node.children.push_back(child);
            }
        };
        build(root);
        std::vector<std::string> order;
        Flatten(root, "", order);
        return order;
    }

    testsupport::DavServer* m_remote = nullptr;
    std::string m_url;
    MyWebDAV m_setup;
};

// Apache writes its access line just after the answer: waits until the log
// stops growing.
inline std::string SettledAccessLog(const ApacheServer& server) {
    std::string log = server.AccessLog();
    for (int round = 0; round < 50; ++round) {
        std::this_thread::sleep_for(20ms);
        std::string again = server.AccessLog();
        if (again == log) {
            break;
        }
        log = std::move(again);
    }
    return log;
}

// "<METHOD> <target>" of each request in an access log.
inline std::vector<std::string> AccessLogRequests(const std::string& log) {
    std::vector<std::string> requests;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t open = line.find('"');
        const std::size_t end = line.find(" HTTP/", open);
        if (open != std::string::npos && end != std::string::npos) {
            requests.push_back(line.substr(open + 1, end - open - 1));
        }
    }
    return requests;
}

class ApacheEngineTest : public RemoteEngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        MIRLE_USE_SHARED_APACHE(m_server);
        UseServer(m_server);
    }

    ApacheServer* m_server = nullptr;
};

// --- Canned servers ------------------------------------------------------------------

inline std::string MultiStatus(const std::string& responses) {
    return CannedReply(207, "Multi-Status", "application/xml; charset=utf-8",
                       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:multistatus "
                       "xmlns:D=\"DAV:\">" +
                           responses + "</D:multistatus>\n");
}

inline std::string Member(const std::string& href, bool collection) {
    return "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop><D:resourcetype>" +
           std::string(collection ? "<D:collection/>" : "") +
           "</D:resourcetype></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat>"
           "</D:response>";
}

inline std::ptrdiff_t IndexOf(const std::vector<std::string>& list, const std::string& item) {
    auto found = std::find(list.begin(), list.end(), item);
    return found == list.end() ? -1 : found - list.begin();
}

}  // namespace enginetest
