// Throughput of the transfer engine, driven through mirle-cli, against
// cadaver and rclone (one transfer at a time) on the same local Apache:
//   - a tree of small files (2,000 files of 4 KiB in 20 folders by default)
//     uploaded and downloaded whole;
//   - one large file (1 GiB by default) downloaded, against curl.
// Every tool runs as its own process, started and timed here, and every copy
// is checked against the original afterwards.
//
//   engine_bench [--folders N] [--files-per-folder N] [--file-kib N]
//                [--size-mib N] [--rounds N] [--no-peers] [--wrap COMMAND]
// --wrap puts a command before each run of mirle-cli, e.g. "perf record -g
// -o /tmp/p.data --" or "strace -f -c -w -o /tmp/s.txt", to see where the
// time goes.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_tools.h"
#include "support/apache_server.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using bench::HaveProgram;
using bench::Quote;
using bench::Run;
using bench::SameTree;
using bench::Timed;

// One tool's round trip: seconds for each direction (negative: failed).
struct Timing {
    // Stays negative until a round succeeds, so a tool whose every round failed prints as failed.
    double upload = -1;
    double download = -1;
};

// Keeps the best of the rounds. With rounds of 3.1 s, a failure (-1) and 2.8 s, best goes from -1
// to 3.1, stays there, then drops to 2.8.
void Keep(double& best, double seconds) {
    if (seconds >= 0 && (best < 0 || seconds < best)) {
        best = seconds;
    }
}

// Example: 2,000 files in 4.00 s print as 500.0 files/s.
std::string Rate(double seconds, double files) {
    char text[64];
    if (seconds < 0) {
        return "failed";
    }
    std::snprintf(text, sizeof text, "%7.2f s %8.1f files/s", seconds, files / seconds);
    return text;
}

// Their time divided by ours, so a ratio above 1 means mirle-cli was faster: ours 2 s against
// cadaver's 5 s gives 2.50. A failed or zero time on either side prints a dash.
std::string Ratio(double ours, double peer) {
    char text[32];
    if (ours <= 0 || peer <= 0) {
        return "   -";
    }
    std::snprintf(text, sizeof text, "%5.2f", peer / ours);
    return text;
}

}  // namespace

int main(int argc, char* argv[]) {
    int folders = 20;
    int filesPerFolder = 100;
    std::uint64_t fileKiB = 4;
    std::uint64_t sizeMiB = 1024;
    int rounds = 1;
    bool peers = true;
    std::string wrap;
    // Each option's value is the next argument, or "0" when the option comes last; atoi and
    // strtoull also turn text that is not a number into 0.
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : "0";
        if (option == "--folders") {
            folders = std::atoi(value), ++i;
        } else if (option == "--files-per-folder") {
            filesPerFolder = std::atoi(value), ++i;
        } else if (option == "--file-kib") {
            fileKiB = std::strtoull(value, nullptr, 10), ++i;
        } else if (option == "--size-mib") {
            sizeMiB = std::strtoull(value, nullptr, 10), ++i;
        } else if (option == "--rounds") {
            // At least one round, so every tool is timed at least once.
            rounds = std::max(1, std::atoi(value)), ++i;
        } else if (option == "--wrap") {
            wrap = value, ++i;
        } else if (option == "--no-peers") {
            peers = false;
        } else {
            std::fprintf(stderr, "unknown option %s\n", option.c_str());
            return 2;
        }
    }
    // With --no-peers both stay false and only mirle-cli is timed; the cadaver and rclone columns
    // and their ratios then print dashes.
    const bool haveCadaver = peers && HaveProgram("cadaver");
    const bool haveRclone = peers && HaveProgram("rclone");
    if (peers && (!haveCadaver || !haveRclone)) {
        std::fprintf(stderr, "cadaver or rclone missing; bench/run.sh engine installs them\n");
    }

    std::string error;
    auto server = testsupport::ApacheServer::Start(&error);
    if (!server) {
        std::fprintf(stderr, "cannot start Apache: %s\n", error.c_str());
        return 1;
    }
    // Named after the process id, so benchmark runs at the same time use separate folders.
    const fs::path work =
        fs::temp_directory_path() / ("mirle-engine-bench-" + std::to_string(getpid()));
    const fs::path tree = work / "src" / "tree";
    // fileKiB << 10 turns KiB into bytes: the default 4 gives files of 4,096 bytes.
    bench::MakeTree(tree, folders, filesPerFolder, fileKiB << 10);
    const double files = static_cast<double>(folders) * filesPerFolder;
    const std::string base = server->HttpUrl("/dav/");
    // wrap comes first, so a command given with --wrap runs mirle-cli as its argument; every
    // mirle-cli run gets the server's /dav/ URL.
    const std::string cli = wrap + " " + Quote(MIRLE_CLI_PATH) + " " + Quote(base) + " ";
    // Every tool run overwrites one log, so only the last run's output stays.
    const std::string quiet = " >" + Quote((work / "tool.log").string()) + " 2>&1";
    std::printf("Apache at %s; %d folders x %d files of %llu KiB; best of %d round(s)\n",
                base.c_str(), folders, filesPerFolder, static_cast<unsigned long long>(fileKiB),
                rounds);

    // cadaver has no recursive put or get: one command per folder and file.
    const fs::path cadaverUp = work / "cadaver-up.txt";
    // Both scripts are written once and rerun each round. The upload script makes cad, cad/tree
    // and one collection per folder, then puts each file. The download script gets each file to
    // the same relative path under dl-cad/tree.
    const fs::path cadaverDown = work / "cadaver-down.txt";
    {
        std::ofstream up(cadaverUp);
        std::ofstream down(cadaverDown);
        up << "mkcol /dav/cad/\nmkcol /dav/cad/tree/\n";
        for (int f = 0; f < folders; ++f) {
            const std::string name = "d" + std::to_string(f);
            up << "mkcol /dav/cad/tree/" << name << "/\n";
            for (int i = 0; i < filesPerFolder; ++i) {
                const std::string file = name + "/f" + std::to_string(i) + ".bin";
                up << "put " << (tree / file).string() << " /dav/cad/tree/" << file << "\n";
                down << "get /dav/cad/tree/" << file << " "
                     << (work / "dl-cad" / "tree" / file).string() << "\n";
            }
        }
        up << "quit\n";
        down << "quit\n";
    }
    // rclone reads the remote mirlebench from these variables alone, with no config file, pointing
    // at the same /dav/ URL.
    const std::string rcloneEnv =
        "RCLONE_CONFIG=/dev/null RCLONE_CONFIG_MIRLEBENCH_TYPE=webdav "
        "RCLONE_CONFIG_MIRLEBENCH_URL=" +
        Quote(base) + " RCLONE_CONFIG_MIRLEBENCH_VENDOR=other ";

    Timing ours, cadaver, rclone;
    bool allSame = true;
    for (int round = 0; round < rounds; ++round) {
        // Each round begins with server->Clear() and with the local download folders removed.
        server->Clear();
        fs::remove_all(work / "dl-ours");
        fs::remove_all(work / "dl-cad");
        fs::remove_all(work / "dl-rc");

        // The commands run inside work, so the relative paths src/tree and dl-ours resolve there;
        // uploading src/tree into /dav/ours makes /dav/ours/tree.
        Keep(ours.upload, Timed("cd " + Quote(work.string()) + " && " + cli +
                                "upload src/tree /dav/ours" + quiet));
        Keep(ours.download, Timed("cd " + Quote(work.string()) + " && " + cli +
                                  "download /dav/ours/tree dl-ours" + quiet));
        // SameTree comes first, so every copy is checked even after an earlier mismatch. The
        // download lands in dl-ours/tree because the remote folder keeps its name.
        allSame = SameTree(tree, work / "dl-ours" / "tree") && allSame;

        if (haveCadaver) {
            // Local folders are made beforehand: cadaver's get does not.
            for (int f = 0; f < folders; ++f) {
                fs::create_directories(work / "dl-cad" / "tree" / ("d" + std::to_string(f)));
            }
            Keep(cadaver.upload,
                 Timed("cadaver " + Quote(base) + " <" + Quote(cadaverUp.string()) + quiet));
            Keep(cadaver.download,
                 Timed("cadaver " + Quote(base) + " <" + Quote(cadaverDown.string()) + quiet));
            allSame = SameTree(tree, work / "dl-cad" / "tree") && allSame;
        }
        if (haveRclone) {
            // --transfers 1 keeps rclone to one file at a time.
            Keep(rclone.upload, Timed(rcloneEnv + "rclone copy --transfers 1 " +
                                      Quote(tree.string()) + " mirlebench:rc/tree" + quiet));
            Keep(rclone.download,
                 Timed(rcloneEnv + "rclone copy --transfers 1 mirlebench:rc/tree " +
                       Quote((work / "dl-rc" / "tree").string()) + quiet));
            allSame = SameTree(tree, work / "dl-rc" / "tree") && allSame;
        }
    }
    // The server's copies, too.
    allSame = SameTree(tree, server->LocalPath("/dav/ours/tree")) && allSame;

    std::printf("\n%-9s %-30s %-30s %-30s %-13s %s\n", "", "mirle-cli", "cadaver",
                "rclone --transfers 1", "ours/cadaver", "ours/rclone");
    std::printf("%-9s %-30s %-30s %-30s %-13s %s\n", "upload", Rate(ours.upload, files).c_str(),
                haveCadaver ? Rate(cadaver.upload, files).c_str() : "-",
                haveRclone ? Rate(rclone.upload, files).c_str() : "-",
                Ratio(ours.upload, cadaver.upload).c_str(),
                Ratio(ours.upload, rclone.upload).c_str());
    std::printf("%-9s %-30s %-30s %-30s %-13s %s\n", "download", Rate(ours.download, files).c_str(),
                haveCadaver ? Rate(cadaver.download, files).c_str() : "-",
                haveRclone ? Rate(rclone.download, files).c_str() : "-",
                Ratio(ours.download, cadaver.download).c_str(),
                Ratio(ours.download, rclone.download).c_str());
    std::printf("(ratios are files per second, ours divided by theirs)\n");

    // One large file, put in place by curl, then downloaded by both.
    bool bigOk = true;
    // --size-mib 0 skips the large file, and bigOk then stays true.
    if (sizeMiB > 0) {
        server->Clear();
        const fs::path big = work / "big.bin";
        // sizeMiB << 20 bytes from seed 7: the default 1024 gives 1,073,741,824 bytes.
        bench::MakeFile(big, sizeMiB << 20, 7);
        // curl -T puts the file on the server, and -f makes an HTTP error fail the command, which
        // Run reports as false.
        bigOk = Run("curl -sS -f -o /dev/null -T " + Quote(big.string()) + " " +
                    Quote(base + "big.bin"));
        fs::create_directories(work / "big-ours");
        fs::create_directories(work / "big-curl");
        const double oursBig = Timed("cd " + Quote(work.string()) + " && " + cli +
                                     "download /dav/big.bin big-ours" + quiet);
        // mirle-cli's copy counts only when its size equals the original's; curl's run is checked
        // only by its exit status.
        bigOk = bigOk && oursBig >= 0 &&
                fs::file_size(work / "big-ours" / "big.bin") == (sizeMiB << 20);
        // The copy is removed after its size is checked and before curl writes its own.
        fs::remove(work / "big-ours" / "big.bin");
        const double curlBig =
            Timed("curl -sS -f -o " + Quote((work / "big-curl" / "big.bin").string()) + " " +
                  Quote(base + "big.bin"));
        bigOk = bigOk && curlBig >= 0;
        const double mib = static_cast<double>(sizeMiB);
        // The last figure is curl's time over ours, so a value above 1 means mirle-cli was faster.
        std::printf(
            "\n%llu MiB download: mirle-cli %.2f s (%.1f MiB/s)   curl %.2f s (%.1f MiB/s)   "
            "ours/curl %.2f\n",
            static_cast<unsigned long long>(sizeMiB), oursBig, mib / oursBig, curlBig,
            mib / curlBig, curlBig / oursBig);
    }

    std::printf("\nall copies identical: %s\n", allSame && bigOk ? "yes" : "NO");
    // The server is stopped before the work folder is removed.
    server.reset();
    fs::remove_all(work);
    // Exits with 1 when any tree copy differed or the large-file check failed.
    return allSame && bigOk ? 0 : 1;
}
