// mirle-cli: one task of the transfer engine from a shell, for trying a WebDAV
// server without the window program and for measuring the engine.

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_options.h"
#include "cli/remote_commands.h"
#include "log/log.h"
#include "platform/file_version_info.h"
#include "transfer/task.h"
#include "transfer/task_dispatcher.h"
#include "transfer/task_done_queue.h"
#include "transfer/task_notify.h"
#include "transfer/transfer_thread.h"
#include "transfer/user_questions.h"
#include "webdav/certificate_check.h"
#include "webdav/certificate_trust.h"
#include "webdav/my_webdav.h"
#include "webdav/remote_path.h"
#include "webdav/server_url.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitError = 1;
constexpr int kExitUsage = 2;
constexpr int kExitConnect = 3;
constexpr int kExitCertificate = 4;
constexpr int kExitInterrupted = 130;

// Takes Ctrl-C and SIGTERM on a thread of its own instead of in a signal
// handler: ending a request in flight takes a lock and shutdown(2)
// (WebDAV::Abort), which a handler may not do. The signals are blocked before
// any other thread starts, so every thread inherits the block and only this
// one receives them.
class InterruptWatch {
public:
    InterruptWatch() {
        ::sigemptyset(&m_signals);
        ::sigaddset(&m_signals, SIGINT);
        ::sigaddset(&m_signals, SIGTERM);
        ::sigaddset(&m_signals, kStopSignal);
        ::pthread_sigmask(SIG_BLOCK, &m_signals, nullptr);
        m_thread = std::thread([this] { Run(); });
    }
    ~InterruptWatch() {
        m_stop.store(true);
        ::pthread_kill(m_thread.native_handle(), kStopSignal);
        m_thread.join();
    }
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    bool Interrupted() const { return m_interrupted.load(); }
    // The connection that an interrupt ends at once, or null. The main
    // thread's own requests; the workers are stopped by the dispatcher.
    void Guard(webdav::WebDAV* dav) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_guarded = dav;
        if (m_guarded != nullptr && m_interrupted.load()) {
            m_guarded->Abort();
        }
    }

private:
    void Run() {
        while (!m_stop.load()) {
            int signal = 0;
            if (::sigwait(&m_signals, &signal) == 0 && signal != kStopSignal) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_interrupted.store(true);
                if (m_guarded != nullptr) {
                    m_guarded->Abort();
                }
            }
        }
    }

    // Sent by the destructor to end the wait at once: the program's last
    // step should not wait for a time-out. One from outside is ignored.
    static constexpr int kStopSignal = SIGUSR2;

    sigset_t m_signals{};
    std::atomic<bool> m_interrupted{false};
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;                   // guards m_guarded
    webdav::WebDAV* m_guarded = nullptr;  // owned by the main thread
    std::thread m_thread;
};

// Log lines go to standard error as they are written, from whichever thread
// writes them; any line that reports a failure makes the exit status 1.
std::atomic<bool> g_errorSeen{false};
std::mutex g_outputMutex;

void PrintLogLine(std::int64_t, const char* text, void*) {
    // The warning about a certificate taken unchecked (--insecure) is no
    // failed operation.
    if (std::strncmp(text, "ERROR", 5) == 0 && !IsCertificateWarningLine(text)) {
        g_errorSeen.store(true);
    }
    std::lock_guard<std::mutex> lock(g_outputMutex);
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
}

// Every question gets the answer chosen on the command line; each one is
// shown, so the log tells which files were kept.
class FixedAnswers : public UserQuestions {
public:
    explicit FixedAnswers(OverwriteAnswer answer) : m_answer(answer) {}

    void AskOverwrite(std::uint32_t, TaskDoneTarget*, const std::string& path,
                      std::shared_ptr<PendingAnswer> answer) override {
        Say("上書き確認 \"" + path + "\": " + AnswerWord());
        answer->Resolve(static_cast<int>(m_answer));
    }
    void AskYesNo(std::uint32_t, const std::string& text,
                  std::shared_ptr<PendingAnswer> answer) override {
        const bool yes =
            m_answer == OverwriteAnswer::Overwrite || m_answer == OverwriteAnswer::OverwriteAll;
        std::string oneLine = text;
        for (char& c : oneLine) {
            if (c == '\n') {
                c = ' ';
            }
        }
        Say(oneLine + ": " + (yes ? "yes" : "no"));
        answer->Resolve(yes ? kAnswerYes : kAnswerNo);
    }

private:
    const char* AnswerWord() const {
        switch (m_answer) {
            case OverwriteAnswer::Overwrite:
                return "yes";
            case OverwriteAnswer::OverwriteAll:
                return "all";
            case OverwriteAnswer::Cancel:
                return "cancel";
            case OverwriteAnswer::Skip:
            default:
                return "no";
        }
    }
    static void Say(const std::string& text) {
        std::lock_guard<std::mutex> lock(g_outputMutex);
        std::fprintf(stderr, "%s\n", text.c_str());
    }

    const OverwriteAnswer m_answer;
};

std::string ProblemWords(unsigned problems) {
    struct Reason {
        unsigned bit;
        const char* words;
    };
    static const Reason kReasons[] = {
        {kCertSelfSigned, "self-signed"},
        {kCertUnknownAuthority, "issued by an authority that is not trusted"},
        {kCertExpired, "expired"},
        {kCertNotYetValid, "not yet valid"},
        {kCertNameMismatch, "issued to another host name"},
        {kCertOtherFault, "invalid"},
    };
    std::string text;
    for (const Reason& reason : kReasons) {
        if ((problems & reason.bit) != 0) {
            text += (text.empty() ? "" : ", ") + std::string(reason.words);
        }
    }
    return text;
}

// What the user needs to decide whether to trust a refused certificate.
void ReportRefusedCertificate(const MyWebDAV& probe, const CliOptions& options) {
    ServerCertificateFacts facts;
    if (!ReadServerCertificate(probe.GetHost(), static_cast<int>(probe.GetPort()),
                               probe.GetSslServerCert(), probe.GetSslServerChain(), &facts)) {
        std::fprintf(stderr, "mirle-cli: the server presented no certificate\n");
        return;
    }
    std::string why = ProblemWords(facts.problems);
    if (!facts.otherFault.empty()) {
        why += " (" + facts.otherFault + ")";
    }
    std::fprintf(stderr,
                 "mirle-cli: refused the certificate of %s: %s\n"
                 "  subject:  %s\n"
                 "  issuer:   %s\n"
                 "  valid:    %s to %s\n"
                 "  SHA-256:  %s\n",
                 facts.key.c_str(), why.c_str(), facts.subject.c_str(), facts.issuer.c_str(),
                 facts.notBefore.c_str(), facts.notAfter.c_str(), facts.sha256.c_str());
    if (!options.trustFingerprint.empty()) {
        std::fprintf(stderr, "It is not the certificate given with --trust-fingerprint (%s).\n",
                     options.trustFingerprint.c_str());
    } else {
        std::fprintf(stderr,
                     "Nothing was sent. If this is the server's certificate, run again with\n"
                     "  --trust-fingerprint %s\n",
                     facts.sha256.c_str());
    }
}

bool ReadPassword(CliOptions& options, std::string& error) {
    if (options.passwordFromStdin) {
        if (!std::getline(std::cin, options.password)) {
            error = "no password on standard input";
            return false;
        }
        if (!options.password.empty() && options.password.back() == '\r') {
            options.password.pop_back();
        }
    } else if (!options.passwordEnv.empty()) {
        const char* value = std::getenv(options.passwordEnv.c_str());
        if (value == nullptr) {
            error = "environment variable " + options.passwordEnv + " is not set";
            return false;
        }
        options.password = value;
    }
    return true;
}

std::string FormatTime(std::int64_t seconds) {
    if (seconds <= 0) {
        return "-";
    }
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    ::localtime_r(&time, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

void PrintListing(const std::vector<webdav::Resource>& entries) {
    std::lock_guard<std::mutex> lock(g_outputMutex);
    for (const webdav::Resource& entry : entries) {
        const bool folder = entry.GetType() == webdav::Resource::Collection;
        std::printf("%c %12lld  %-19s  %s\n", folder ? 'd' : '-',
                    static_cast<long long>(entry.GetSize()),
                    FormatTime(entry.GetModifiedTime()).c_str(), ListingName(entry).c_str());
    }
    std::fflush(stdout);
}

// Whether a remote entry is a folder, from its parent's listing. An entry
// that cannot be found is taken for a file: its download then fails and says
// so in the log.
webdav::Resource::Type RemoteType(MyWebDAV& dav, const std::string& path) {
    if (path == "/") {
        return webdav::Resource::Collection;
    }
    std::vector<webdav::Resource> members;
    if (dav.GetList(RemoteParentPath(path), &members)) {
        for (const webdav::Resource& member : members) {
            std::string listed = UnescapePath(member.GetPath());
            while (listed.size() > 1 && listed.back() == '/') {
                listed.pop_back();
            }
            if (listed == path) {
                return member.GetType();
            }
        }
    }
    return webdav::Resource::File;
}

webdav::Resource Entry(const std::string& path, webdav::Resource::Type type) {
    webdav::Resource resource;
    resource.SetPath(path);
    resource.SetType(type);
    return resource;
}

std::string AbsoluteLocalPath(const std::string& path) {
    std::string absolute = path;
    if (absolute.empty() || absolute[0] != '/') {
        char* cwd = ::getcwd(nullptr, 0);
        absolute = std::string(cwd != nullptr ? cwd : "/") + "/" + path;
        std::free(cwd);
    }
    while (absolute.size() > 1 && absolute.back() == '/') {
        absolute.pop_back();
    }
    return absolute;
}

bool IsLocalFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Runs the tasks on the real dispatcher and workers, one after another in
// order; returns the last one retired. An interrupt cancels the running
// worker, which ends its request in flight at once, and drops the tasks not
// started.
Task RunTasks(const std::vector<Task>& tasks, UserQuestions& questions, const InterruptWatch& watch,
              bool& interrupted) {
    TaskDoneQueue done;
    TaskDispatcher dispatcher;
    InstallTransferThreadFactory(dispatcher, &questions);
    dispatcher.SetNotifyTarget(&done);
    for (const Task& task : tasks) {
        dispatcher.AddTask(task);
    }
    Task result = tasks.empty() ? Task() : tasks.back();
    while (dispatcher.IsBusy()) {
        if (watch.Interrupted()) {
            interrupted = true;
            dispatcher.StopAll();
            break;
        }
        const std::optional<std::uint32_t> id = done.WaitPop(std::chrono::milliseconds(200));
        if (id.has_value()) {
            bool cancelled = false;
            dispatcher.RetireTask(*id, result, cancelled);
        }
    }
    return result;
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    CliOptions options;
    std::string error;
    if (!ParseCliOptions(args, options, error)) {
        std::fprintf(stderr, "mirle-cli: %s\n%s", error.c_str(), CliUsage("mirle-cli").c_str());
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(CliUsage("mirle-cli").c_str(), stdout);
        return kExitOk;
    }
    if (options.version) {
        std::printf("mirle-cli %s\n", ProductVersionString().c_str());
        return kExitOk;
    }
    // Other users may read the command line; blank the password out of it.
    if (options.passwordArgIndex > 0 && options.passwordArgIndex < argc) {
        char* shown = argv[options.passwordArgIndex];
        if (std::strncmp(shown, "--password=", 11) == 0) {
            shown += 11;
        }
        std::memset(shown, 'x', std::strlen(shown));
    }
    // The same for a password in the URL: everything between the user
    // name's ":" and the "@" before the host.
    if (webdav::UrlParts parts;
        webdav::SplitUrl(options.url, &parts) && !parts.scheme.empty() && parts.hasUserInfo) {
        const std::size_t colon = parts.userInfo.find(':');
        for (int i = 1; i < argc; ++i) {
            if (argv[i] == options.url && colon != std::string::npos) {
                std::memset(argv[i] + parts.scheme.size() + 3 + colon + 1, 'x',
                            parts.userInfo.size() - colon - 1);
            }
        }
    }
    if (!ReadPassword(options, error)) {
        std::fprintf(stderr, "mirle-cli: %s\n", error.c_str());
        return kExitUsage;
    }

    // Before any other thread starts.
    InterruptWatch watch;

    if (options.insecure) {
        std::fprintf(stderr,
                     "mirle-cli: WARNING: --insecure: the server's certificate is NOT checked.\n"
                     "Anyone on the way to the server can pose as it and read the password and "
                     "the data.\n");
        CertificateTrust::Instance().SetAcceptAny(true);
    } else if (!options.trustFingerprint.empty()) {
        HostUrlParts parts;
        if (SplitHostUrl(options.url, &parts)) {
            // Held for this run only: nothing is saved.
            CertificateTrust::Instance().Pin(parts.key, options.trustFingerprint);
        }
    }

    Log::SetSink(PrintLogLine, nullptr);
    webdav::WebDAV::Init();

    Task task;
    task.endpoint.url = options.url;
    task.endpoint.username = options.user;
    task.endpoint.password = options.password;
    task.connections = options.connections;
    // A fixed answer of "all" is known before the first file: nothing waits
    // for it.
    task.overwriteAll = options.overwrite == OverwriteAnswer::OverwriteAll;
    const std::string urlFolder = UrlPath(options.url);
    // The tasks of the operations that take one task per entry.
    std::vector<Task> tasks;

    int status = kExitOk;
    {
        // The worker says nothing when it cannot connect, so look first, and
        // learn what the remote sources of a download are.
        MyWebDAV probe;
        probe.SetUserAgent(UserAgent());
        probe.SetUserName(options.user);
        probe.SetPassword(options.password);
        watch.Guard(&probe);
        if (!probe.Connect(options.url)) {
            if (watch.Interrupted()) {
                status = kExitConnect;
            } else if (probe.WasCertificateRefused()) {
                ReportRefusedCertificate(probe, options);
                status = kExitCertificate;
            } else {
                // The URL may carry a password: never print that part.
                std::fprintf(stderr, "mirle-cli: cannot connect to %s (%s)\n",
                             webdav::UrlWithoutUserInfo(options.url).c_str(),
                             webdav::FailureCause(probe.GetLastFailure()).c_str());
                status = kExitConnect;
            }
        } else {
            switch (options.operation) {
                case CliOperation::List:
                    task.kind = TaskKind::ChangeFolder;
                    task.sources.push_back(
                        Entry(ResolveCliRemotePath(urlFolder, options.sources.empty()
                                                                  ? std::string()
                                                                  : options.sources.front()),
                              webdav::Resource::Collection));
                    break;
                case CliOperation::Download:
                    task.kind = TaskKind::Download;
                    for (const std::string& typed : options.sources) {
                        const std::string path = ResolveCliRemotePath(urlFolder, typed);
                        task.sources.push_back(Entry(path, RemoteType(probe, path)));
                    }
                    task.destinations.push_back(
                        Entry(AbsoluteLocalPath(options.target), webdav::Resource::Collection));
                    break;
                case CliOperation::Upload:
                    task.kind = TaskKind::Upload;
                    for (const std::string& typed : options.sources) {
                        const std::string path = AbsoluteLocalPath(typed);
                        task.sources.push_back(Entry(path, IsLocalFolder(path)
                                                               ? webdav::Resource::Collection
                                                               : webdav::Resource::File));
                    }
                    task.destinations.push_back(
                        Entry(ResolveCliRemotePath(urlFolder, options.target),
                              webdav::Resource::Collection));
                    break;
                case CliOperation::Delete:
                    task.kind = TaskKind::Delete;
                    // A folder is deleted by its collection name, "/" and all.
                    for (const std::string& typed : options.sources) {
                        const std::string path = ResolveCliRemotePath(urlFolder, typed);
                        task.sources.push_back(Entry(path, RemoteType(probe, path)));
                    }
                    break;
                case CliOperation::MakeFolder:
                case CliOperation::Move:
                case CliOperation::Copy:
                case CliOperation::Rename:
                    tasks = MakeServerChangeTasks(options, urlFolder, [&](const std::string& path) {
                        return RemoteType(probe, path);
                    });
                    for (Task& each : tasks) {
                        each.endpoint = task.endpoint;
                    }
                    break;
                case CliOperation::None:
                    break;
            }
        }
        watch.Guard(nullptr);
    }
    if (watch.Interrupted()) {
        status = kExitInterrupted;
    }

    if (status == kExitOk) {
        FixedAnswers questions(options.overwrite);
        bool interrupted = false;
        if (tasks.empty()) {
            tasks.push_back(task);
        }
        const Task result = RunTasks(tasks, questions, watch, interrupted);
        if (interrupted) {
            status = kExitInterrupted;
        } else {
            if (task.kind == TaskKind::ChangeFolder) {
                PrintListing(result.destinations);
            }
            status = g_errorSeen.load() ? kExitError : kExitOk;
        }
    }

    if (status == kExitInterrupted) {
        std::fprintf(stderr, "mirle-cli: interrupted\n");
    }
    Log::Destroy();
    webdav::WebDAV::Exit();
    return status;
}
