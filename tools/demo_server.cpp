// mirle-demo-server: a WebDAV server to try mirle with, for anyone without
// one. It runs the Apache httpd of the tests on 127.0.0.1 (never on another
// address), fills it with a few sample files and prints what to type into
// quick connect. Everything lives in a temporary folder that goes when the
// server stops with Ctrl-C.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "support/apache_server.h"
#include "tools/demo_content.h"

using testsupport::ApacheServer;

namespace {

void PrintUsage(std::FILE* out) {
    std::fputs(
        "usage: mirle-demo-server\n"
        "Starts a local WebDAV server (Apache httpd) on 127.0.0.1 with sample files\n"
        "and prints the URLs to open in mirle. Stop it with Ctrl-C; the files go with it.\n",
        out);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc > 1) {
        const bool help = std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0;
        PrintUsage(help ? stdout : stderr);
        return help ? 0 : 2;
    }

    // Ctrl-C and friends are waited for below instead of ending us at once,
    // so the server and its folder are always cleaned up. Apache runs in a
    // process group of its own: Ctrl-C in the terminal reaches only us.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    std::string error;
    std::unique_ptr<ApacheServer> server = ApacheServer::Start(&error);
    if (server == nullptr) {
        std::fprintf(stderr, "mirle-demo-server: the server did not start: %s\n", error.c_str());
        if (error.find("not installed") != std::string::npos) {
            std::fputs("Install it with: sudo apt-get install apache2 apache2-utils openssl\n",
                       stderr);
        }
        return 1;
    }
    if (!demo::FillServedFolders(*server, &error)) {
        std::fprintf(stderr, "mirle-demo-server: %s\n", error.c_str());
        return 1;
    }

    std::printf(
        "mirle demo server is running (Apache httpd on 127.0.0.1 only).\n"
        "\n"
        "In mirle choose ファイル(F) > クイック接続(Q)... and enter one of these URLs:\n"
        "\n"
        "  no password:       %s\n"
        "  Basic auth:        %s\n"
        "  Digest auth:       %s\n"
        "  HTTPS (self-signed: mirle asks whether to trust it):\n"
        "                     %s\n"
        "\n"
        "  user name:  %s\n"
        "  password:   %s   (for /basic/, /digest/ and the HTTPS URL)\n"
        "\n"
        "Each folder holds the same sample files; changes last until the server stops.\n"
        "Press Ctrl-C to stop the server.\n",
        server->HttpUrl("/dav/").c_str(), server->HttpUrl("/basic/").c_str(),
        server->HttpUrl("/digest/").c_str(), server->HttpsUrl("/basic/").c_str(),
        ApacheServer::kUser, ApacheServer::kPassword);
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stopSignals, &signal);
    std::printf("\nStopping the demo server.\n");
    server->Stop();
    return 0;
}
