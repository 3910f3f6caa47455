// A tree of small files over a line with a round trip like a real network's:
// mirle-cli with one connection and with its default, against cadaver (one
// connection, one request per file) and rclone with 8 transfers, all through
// a delay proxy in front of a local Apache. Each tool uploads the tree into a
// new folder and again into the existing one, and downloads it into a new
// local folder and again into the existing one. Every copy is checked with
// diff.
//
//   latency_bench [--rtt-ms N] [--folders N] [--files-per-folder N]
//                 [--file-kib N] [--serve]
//
// --serve starts the server and the proxy, prints the URL and keeps them up
// until standard input ends, for runs by hand (strace, perf, a debugger).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_tools.h"
#include "bench/delay_proxy.h"
#include "support/apache_server.h"
#include "transfer/task.h"

namespace fs = std::filesystem;
using bench::Quote;
using bench::SameTree;
using bench::Timed;

namespace {

// The four runs of one tool, in seconds (negative: failed).
struct Runs {
    double uploadNew = -1;
    double uploadExisting = -1;
    double downloadNew = -1;
    double downloadExisting = -1;
};

std::string Seconds(double seconds) {
    char text[32];
    if (seconds < 0) {
        return "failed";
    }
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

std::string Ratio(double ours, double theirs) {
    char text[32];
    if (ours <= 0 || theirs <= 0) {
        return "-";
    }
    std::snprintf(text, sizeof text, "%.2f", ours / theirs);
    return text;
}

}  // namespace

int main(int argc, char* argv[]) {
    int rttMs = 20;
    int folders = 4;
    int filesPerFolder = 50;
    std::uint64_t fileKiB = 4;
    bool serve = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : "0";
        if (option == "--rtt-ms") {
            rttMs = std::atoi(value), ++i;
        } else if (option == "--folders") {
            folders = std::atoi(value), ++i;
        } else if (option == "--files-per-folder") {
            filesPerFolder = std::atoi(value), ++i;
        } else if (option == "--serve") {
            serve = true;
        } else if (option == "--file-kib") {
            fileKiB = std::strtoull(value, nullptr, 10), ++i;
        } else {
            std::fprintf(stderr, "unknown option %s\n", option.c_str());
            return 2;
        }
    }
    const bool haveCadaver = bench::HaveProgram("cadaver");
    const bool haveRclone = bench::HaveProgram("rclone");
    if (!haveCadaver || !haveRclone) {
        std::fprintf(stderr, "cadaver or rclone missing; bench/run.sh latency installs them\n");
    }

    std::string error;
    auto server = testsupport::ApacheServer::Start(&error);
    if (!server) {
        std::fprintf(stderr, "cannot start Apache: %s\n", error.c_str());
        return 1;
    }
    bench::DelayProxy proxy(server->HttpPort(), std::chrono::milliseconds(rttMs / 2));
    if (!proxy.IsRunning()) {
        std::fprintf(stderr, "cannot start the delay proxy\n");
        return 1;
    }
    if (serve) {
        std::printf("%s serves %s\n", proxy.Url("/dav/").c_str(),
                    server->LocalPath("/dav/").c_str());
        std::fflush(stdout);
        while (std::getchar() != EOF) {
        }
        return 0;
    }
    const fs::path work =
        fs::temp_directory_path() / ("mirle-latency-bench-" + std::to_string(getpid()));
    const fs::path tree = work / "src" / "tree";
    bench::MakeTree(tree, folders, filesPerFolder, fileKiB << 10);
    const std::string base = proxy.Url("/dav/");
    const std::string quiet = " >>" + Quote((work / "tool.log").string()) + " 2>&1";
    std::printf("Apache behind a %d ms round trip at %s; %d folders x %d files of %llu KiB\n",
                rttMs, base.c_str(), folders, filesPerFolder,
                static_cast<unsigned long long>(fileKiB));

    bool allSame = true;
    const auto check = [&](const fs::path& copy, const char* what) {
        const bool same = SameTree(tree, copy);
        if (!same) {
            std::fprintf(stderr, "%s: the copy differs from the original\n", what);
        }
        allSame = same && allSame;
    };

    // mirle-cli with a number of connections; "-o all" writes over the
    // existing files.
    const auto mirle = [&](int connections) {
        Runs runs;
        const std::string name = "m" + std::to_string(connections);
        const std::string cli = "cd " + Quote(work.string()) + " && " + Quote(MIRLE_CLI_PATH) +
                                " -c " + std::to_string(connections) + " -o all " + Quote(base) +
                                " ";
        runs.uploadNew = Timed(cli + "upload src/tree /dav/" + name + quiet);
        check(server->LocalPath("/dav/" + name + "/tree"), "upload");
        runs.uploadExisting = Timed(cli + "upload src/tree /dav/" + name + quiet);
        check(server->LocalPath("/dav/" + name + "/tree"), "upload");
        runs.downloadNew = Timed(cli + "download /dav/" + name + "/tree dl-" + name + quiet);
        check(work / ("dl-" + name) / "tree", "download");
        runs.downloadExisting = Timed(cli + "download /dav/" + name + "/tree dl-" + name + quiet);
        check(work / ("dl-" + name) / "tree", "download");
        return runs;
    };

    std::map<std::string, Runs> results;
    results["mirle -c 1"] = mirle(1);
    results["mirle default"] = mirle(kDefaultTransferConnections);

    if (haveCadaver) {
        // cadaver has no recursive put or get: one command per folder and
        // file. Its mkcol of an existing folder fails and it goes on.
        const fs::path up = work / "cadaver-up.txt";
        const fs::path down = work / "cadaver-down.txt";
        {
            std::ofstream upScript(up);
            std::ofstream downScript(down);
            upScript << "mkcol /dav/cad/\nmkcol /dav/cad/tree/\n";
            for (int f = 0; f < folders; ++f) {
                const std::string folder = "d" + std::to_string(f);
                upScript << "mkcol /dav/cad/tree/" << folder << "/\n";
                fs::create_directories(work / "dl-cad" / "tree" / folder);
                for (int i = 0; i < filesPerFolder; ++i) {
                    const std::string file = folder + "/f" + std::to_string(i) + ".bin";
                    upScript << "put " << (tree / file).string() << " /dav/cad/tree/" << file
                             << "\n";
                    downScript << "get /dav/cad/tree/" << file << " "
                               << (work / "dl-cad" / "tree" / file).string() << "\n";
                }
            }
            upScript << "quit\n";
            downScript << "quit\n";
        }
        Runs runs;
        const std::string cadaver = "cadaver " + Quote(base) + " <";
        runs.uploadNew = Timed(cadaver + Quote(up.string()) + quiet);
        runs.uploadExisting = Timed(cadaver + Quote(up.string()) + quiet);
        check(server->LocalPath("/dav/cad/tree"), "cadaver upload");
        // cadaver's get does not make local folders: they exist for both runs.
        runs.downloadNew = Timed(cadaver + Quote(down.string()) + quiet);
        check(work / "dl-cad" / "tree", "cadaver download");
        runs.downloadExisting = Timed(cadaver + Quote(down.string()) + quiet);
        check(work / "dl-cad" / "tree", "cadaver download");
        results["cadaver"] = runs;
    }
    if (haveRclone) {
        // --ignore-times: the second run moves every file again instead of
        // skipping the unchanged ones.
        const std::string rclone =
            "RCLONE_CONFIG=/dev/null RCLONE_CONFIG_MIRLEBENCH_TYPE=webdav "
            "RCLONE_CONFIG_MIRLEBENCH_URL=" +
            Quote(base) +
            " RCLONE_CONFIG_MIRLEBENCH_VENDOR=other rclone copy --transfers 8 --ignore-times ";
        const std::string local = Quote((work / "dl-rc" / "tree").string());
        Runs runs;
        runs.uploadNew = Timed(rclone + Quote(tree.string()) + " mirlebench:rc/tree" + quiet);
        runs.uploadExisting = Timed(rclone + Quote(tree.string()) + " mirlebench:rc/tree" + quiet);
        check(server->LocalPath("/dav/rc/tree"), "rclone upload");
        runs.downloadNew = Timed(rclone + "mirlebench:rc/tree " + local + quiet);
        runs.downloadExisting = Timed(rclone + "mirlebench:rc/tree " + local + quiet);
        check(work / "dl-rc" / "tree", "rclone download");
        results["rclone 8"] = runs;
    }

    const std::vector<std::string> columns = {"mirle -c 1", "mirle default", "cadaver", "rclone 8"};
    std::printf("\n%-20s", "");
    for (const std::string& column : columns) {
        std::printf(" %14s", column.c_str());
    }
    std::printf("\n");
    const std::vector<std::pair<const char*, double Runs::*>> rows = {
        {"upload, new", &Runs::uploadNew},
        {"upload, existing", &Runs::uploadExisting},
        {"download, new", &Runs::downloadNew},
        {"download, existing", &Runs::downloadExisting},
    };
    for (const auto& [label, field] : rows) {
        std::printf("%-20s", label);
        for (const std::string& column : columns) {
            const auto found = results.find(column);
            std::printf(" %14s",
                        found == results.end() ? "-" : Seconds(found->second.*field).c_str());
        }
        std::printf("\n");
    }

    // The goals: at most a quarter of cadaver's download, and faster than
    // rclone with 8 transfers.
    const Runs& ours = results["mirle default"];
    const double cadaverDown = haveCadaver ? results["cadaver"].downloadNew : -1;
    std::printf("\nmirle default / cadaver download (new): ratio of times, goal <= 0.25\n");
    for (const auto& [label, field] : rows) {
        std::printf("  %-20s %s\n", label, Ratio(ours.*field, cadaverDown).c_str());
    }
    std::printf("mirle default / rclone 8, same run: ratio of times, goal < 1\n");
    for (const auto& [label, field] : rows) {
        std::printf("  %-20s %s\n", label,
                    Ratio(ours.*field, haveRclone ? results["rclone 8"].*field : -1).c_str());
    }
    std::printf("mirle default / mirle -c 1: ratio of times\n");
    for (const auto& [label, field] : rows) {
        std::printf("  %-20s %s\n", label,
                    Ratio(ours.*field, results["mirle -c 1"].*field).c_str());
    }

    // Without pipelining every file costs a request and its round trip, so
    // N connections need at least files / N round trips whatever else is
    // saved.
    const int files = folders * filesPerFolder;
    const int trips = (files + kDefaultTransferConnections - 1) / kDefaultTransferConnections;
    const double floor = trips * rttMs / 1000.0;
    std::printf("floor with %d connections: %d round trips = %.2f s, %s x cadaver's download\n",
                kDefaultTransferConnections, trips, floor, Ratio(floor, cadaverDown).c_str());

    std::printf("\nall copies identical: %s\n", allSame ? "yes" : "NO");
    fs::remove_all(work);
    return allSame ? 0 : 1;
}
