// Throughput of our WebDAV layer against curl on the same local Apache:
//   - one large file (1 GiB by default) put and got;
//   - many small files put one after another on one connection.
// Prints each timing, the ratio ours/curl (above 1.0 means we are faster) and
// our resident memory while the large transfers run.
//
//   webdav_bench [--size-mib N] [--files N]
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/apache_server.h"
#include "webdav/my_webdav.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Scans /proc/self/status for the line that starts with `field` and returns the number after it,
// in the kB unit the kernel prints. std::atol skips the spaces after the colon and stops at " kB".
// Returns -1 when no line matches, including when the file cannot be read.
long ResidentKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field)) {
            return std::atol(line.c_str() + std::char_traits<char>::length(field));
        }
    }
    return -1;
}

// Samples resident memory every 256 blocks of a transfer.
class MeasuringDAV : public MyWebDAV {
public:
    // Every call is counted, and every 256th one takes a resident-memory sample. How far apart the
    // samples are in bytes therefore depends on the block length the base class passes. The first
    // sample replaces the -1 in m_minRss, and any sample beats the -1 in m_maxRss. The call then
    // goes on to the base class, and its return value is passed back unchanged.
    int OnBytesDone(const void* data, std::uint32_t length) override {
        if (++m_blocks % 256 == 0) {
            const long rss = ResidentKiB("VmRSS:");
            m_minRss = m_minRss < 0 ? rss : std::min(m_minRss, rss);
            m_maxRss = std::max(m_maxRss, rss);
        }
        return MyWebDAV::OnBytesDone(data, length);
    }
    // Called before each timed transfer, so the PUT and GET ranges are reported apart. If a
    // transfer delivers fewer than 256 blocks, both values stay -1.
    void ResetSamples() {
        m_blocks = 0;
        m_minRss = -1;
        m_maxRss = -1;
    }
    long MinRss() const { return m_minRss; }
    long MaxRss() const { return m_maxRss; }

private:
    long m_blocks = 0;
    long m_minRss = -1;
    long m_maxRss = -1;
};

// Uses the steady clock, so a change of the system time during a run does not distort the result.
double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// std::system returns the shell's wait status, so any nonzero status is printed and gives false.
// That includes curl failing on an HTTP error because of -f.
bool Run(const std::string& command) {
    const int rc = std::system(command.c_str());
    if (rc != 0) {
        std::fprintf(stderr, "command failed (%d): %s\n", rc, command.c_str());
        return false;
    }
    return true;
}

// One 1 MiB block of pseudorandom bytes from the fixed seed 42 is written over and over. The last
// write is cut short so the file is exactly `bytes` long: 1.5 MiB gives one full block, then half
// a block. Zero bytes gives an empty file.
void MakeFile(const fs::path& path, std::uint64_t bytes) {
    std::ofstream out(path, std::ios::binary);
    std::vector<char> block(1 << 20);
    std::mt19937_64 random(42);
    for (auto& c : block) {
        c = static_cast<char>(random());
    }
    for (std::uint64_t written = 0; written < bytes; written += block.size()) {
        out.write(block.data(), static_cast<std::streamsize>(
                                    std::min<std::uint64_t>(block.size(), bytes - written)));
    }
}

// The ratio is curl's time over ours, so it is above 1 when ours took less time. For example, ours
// 2 s and curl 3 s give 1.50. The rates divide `units` by each time.
void Report(const char* what, double ours, double curl, double units, const char* unit) {
    std::printf("%-28s ours %8.2f s (%9.1f %s/s)   curl %8.2f s (%9.1f %s/s)   ratio %.2f\n", what,
                ours, units / ours, unit, curl, units / curl, unit, curl / ours);
}

}  // namespace

int main(int argc, char* argv[]) {
    std::uint64_t sizeMiB = 1024;
    int files = 2000;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--size-mib") {
            sizeMiB = std::strtoull(argv[i + 1], nullptr, 10);
        } else if (option == "--files") {
            files = std::atoi(argv[i + 1]);
        }
    }

    std::string error;
    auto server = testsupport::ApacheServer::Start(&error);
    if (!server) {
        std::fprintf(stderr, "cannot start Apache: %s\n", error.c_str());
        return 1;
    }
    webdav::WebDAV::Init();
    // Named after the process id, so two benchmarks running at once do not share files.
    const fs::path work = fs::temp_directory_path() / ("mirle-bench-" + std::to_string(getpid()));
    fs::create_directories(work / "small");
    const fs::path big = work / "big.bin";
    // Shifting by 20 turns MiB into bytes: the default 1024 gives 1 GiB.
    MakeFile(big, sizeMiB << 20);
    const double mib = static_cast<double>(sizeMiB);
    const std::string base = server->HttpUrl("/dav/");

    MeasuringDAV dav;
    if (!dav.Connect(base)) {
        std::fprintf(stderr, "cannot connect to %s\n", base.c_str());
        return 1;
    }
    std::printf("Apache at %s; large file %llu MiB; %d small files\n", base.c_str(),
                static_cast<unsigned long long>(sizeMiB), files);
    // The baseline is taken after connecting and before any transfer, for comparison with the
    // sampled ranges.
    const long rssBefore = ResidentKiB("VmRSS:");

    // Large file: put.
    dav.ResetSamples();
    auto start = Clock::now();
    const bool putOk = dav.Put("/dav/big-ours.bin", big.string());
    const double oursPut = Seconds(start);
    const long putMin = dav.MinRss();
    const long putMax = dav.MaxRss();
    start = Clock::now();
    // curl -T sends the file with an HTTP PUT. -f turns an error status into a failure, and the
    // response body is discarded.
    Run("curl -sS -f -o /dev/null -T '" + big.string() + "' '" + base + "big-curl.bin'");
    const double curlPut = Seconds(start);

    // Large file: get.
    dav.ResetSamples();
    start = Clock::now();
    const bool getOk = dav.Get("/dav/big-ours.bin", (work / "got-ours.bin").string());
    const double oursGet = Seconds(start);
    const long getMin = dav.MinRss();
    const long getMax = dav.MaxRss();
    start = Clock::now();
    // curl fetches the copy it uploaded itself, while ours fetches its own, so each GET reads a
    // file of the same size.
    Run("curl -sS -f -o '" + (work / "got-curl.bin").string() + "' '" + base + "big-curl.bin'");
    const double curlGet = Seconds(start);
    fs::remove(work / "got-ours.bin");
    fs::remove(work / "got-curl.bin");
    fs::remove(big);

    // Small files, one connection each side.
    std::ofstream config(work / "curl.cfg");
    // Each file gets a url, upload-file and output triple in one config file. A single curl
    // process then uploads them all in turn and can keep its connection, matching the one
    // connection of `dav`.
    for (int i = 0; i < files; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        MakeFile(work / "small" / name, 4096);
        config << "url = \"" << base << "curl-" << name << "\"\nupload-file = \""
               << (work / "small" / name).string() << "\"\noutput = \"/dev/null\"\n";
    }
    config.close();
    bool smallOk = true;
    start = Clock::now();
    for (int i = 0; i < files; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        // smallOk comes after the call, so every Put still runs after a failure. Once any Put
        // fails, smallOk stays false.
        smallOk = dav.Put("/dav/ours-" + name, (work / "small" / name).string()) && smallOk;
    }
    const double oursSmall = Seconds(start);
    start = Clock::now();
    Run("curl -sS -f -K '" + (work / "curl.cfg").string() + "'");
    const double curlSmall = Seconds(start);

    std::printf("\n");
    Report("PUT large file", oursPut, curlPut, mib, "MiB");
    Report("GET large file", oursGet, curlGet, mib, "MiB");
    Report("PUT small files (1 conn)", oursSmall, curlSmall, files, "files");
    // VmHWM is the peak resident size over the whole life of the process, not just the sampled
    // transfers.
    std::printf(
        "\nresident memory: before %ld KiB; during PUT %ld..%ld KiB; during GET %ld..%ld KiB; "
        "peak %ld KiB\n",
        rssBefore, putMin, putMax, getMin, getMax, ResidentKiB("VmHWM:"));
    std::printf("all transfers succeeded: %s\n", putOk && getOk && smallOk ? "yes" : "NO");

    // The server is stopped before the work folder is removed.
    server.reset();
    fs::remove_all(work);
    webdav::WebDAV::Exit();
    return putOk && getOk && smallOk ? 0 : 1;
}
