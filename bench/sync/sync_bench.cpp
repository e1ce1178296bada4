// The data-folder sync against curl: 300 files, 204 MB in all, served by the data host on
// loopback; our client (manifest, plan, download with an MD5 check of every file) into an empty
// folder against one curl process fetching the same files over one connection, which checks
// nothing, and against that curl followed by md5sum checking every file as ours does. Prints the
// medians, the throughputs and their ratios (the baseline's time over ours), and checks that
// both sides' last runs left the files as served.
//
// The file set is generated once (fixed seed) into the folder the build names and kept.
//
// sync_bench [runs]      (default 5 timed runs of each after one warm-up, in turn)

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/harness.h"
#include "datahost/data_host.h"
#include "syncdir/sync_dir.h"
#include "syncdir_manifest/md5.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 300;
constexpr std::int64_t kTotalBytes = 204ll << 20;

// File i of the set: sizes from a few kB to a few MB that add up to kTotalBytes.
std::vector<std::int64_t> fileSizes()
{
    std::mt19937 random(20261219);
    std::vector<double> weights(kFiles);
    double sum = 0;
    for (double& w : weights) sum += (w = std::exp(std::uniform_real_distribution<double>(0.0, 6.0)(random)));
    std::vector<std::int64_t> sizes(kFiles);
    std::int64_t assigned = 0;
    for (int i = 0; i < kFiles; ++i) assigned += sizes[i] = static_cast<std::int64_t>(kTotalBytes * weights[i] / sum);
    sizes.back() += kTotalBytes - assigned;
    return sizes;
}

std::string fileName(int i) { return "set/" + std::to_string(i % 10) + "/file" + std::to_string(i) + ".bin"; }

// Writes the set unless a complete one is there already.
void generateSet(const fs::path& root)
{
    const std::vector<std::int64_t> sizes = fileSizes();
    bool complete = true;
    for (int i = 0; i < kFiles && complete; ++i) {
        std::error_code error;
        complete = fs::file_size(root / fileName(i), error) == static_cast<std::uintmax_t>(sizes[i]) && !error;
    }
    if (complete) return;
    std::printf("generating %d files, %lld MB into %s\n", kFiles, static_cast<long long>(kTotalBytes >> 20),
                root.c_str());
    std::mt19937_64 random(7);
    std::vector<std::uint64_t> block(1 << 16);
    for (int i = 0; i < kFiles; ++i) {
        fs::create_directories((root / fileName(i)).parent_path());
        std::ofstream out(root / fileName(i), std::ios::binary | std::ios::trunc);
        for (std::int64_t left = sizes[i]; left > 0;) {
            for (std::uint64_t& word : block) word = random();
            const std::int64_t n = std::min<std::int64_t>(left, std::int64_t(block.size() * sizeof block[0]));
            out.write(reinterpret_cast<const char*>(block.data()), n);
            left -= n;
        }
    }
}

// Our client: manifest, plan, downloads with checksums.
void ourSync(const std::string& manifestUrl, const fs::path& target)
{
    const std::unique_ptr<syncdir::SyncDir> sync = syncdir::createSyncDir(manifestUrl, syncdir::fileUriFromPath(target));
    syncdir::SyncInfo info = sync->connect();
    if (info.status == 0) info = sync->plan();
    const syncdir::SyncResult result = info.status == 0 ? sync->sync() : info;
    if (result.status != 0) {
        std::fprintf(stderr, "sync failed: %s\n", result.message.c_str());
        std::exit(EXIT_FAILURE);
    }
}

// Where curl writes file i of the set.
fs::path curlFile(const fs::path& target, int i) { return target / ("f" + std::to_string(i)); }

// A curl configuration that fetches every file of the set into `target`.
void writeCurlConfig(const fs::path& config, const std::string& contentUrl, const fs::path& target)
{
    std::ofstream out(config);
    for (int i = 0; i < kFiles; ++i)
        out << "url = \"" << contentUrl << fileName(i) << "\"\noutput = \"" << curlFile(target, i).string() << "\"\n";
}

std::string md5Of(const fs::path& file)
{
    syncdir::Md5 md5;
    std::ifstream in(file, std::ios::binary);
    std::vector<char> block(1 << 20);
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0)
        md5.update(block.data(), static_cast<std::size_t>(in.gcount()));
    return md5.hexDigest();
}

// Every file of the set as served, by its MD5.
std::vector<std::string> servedDigests(const fs::path& root)
{
    std::vector<std::string> digests;
    for (int i = 0; i < kFiles; ++i) digests.push_back(md5Of(root / fileName(i)));
    return digests;
}

// The list md5sum --check reads: every file curl writes with its digest as served.
void writeMd5List(const fs::path& list, const std::vector<std::string>& digests, const fs::path& target)
{
    std::ofstream out(list);
    for (int i = 0; i < kFiles; ++i) out << digests[i] << "  " << curlFile(target, i).string() << "\n";
}

// Runs the command and its arguments; ends the bench when it fails.
void run(const std::vector<std::string>& command)
{
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed (status %d)\n", argv[0], status);
        std::exit(EXIT_FAILURE);
    }
}

// One curl process, one connection, every file of the set.
void curlFetch(const fs::path& config) { run({"curl", "--silent", "--fail", "--config", config.string()}); }

// One md5sum process checking every file curl wrote against its digest as served.
void md5sumCheck(const fs::path& list) { run({"md5sum", "--check", "--quiet", "--strict", list.string()}); }

void emptyFolder(const fs::path& folder)
{
    fs::remove_all(folder);
    fs::create_directories(folder);
}

// Whether each side's folder holds every file as served.
void compareWithServed(const std::vector<std::string>& digests, const fs::path& ours, const fs::path& curl)
{
    int oursWrong = 0, curlWrong = 0;
    for (int i = 0; i < kFiles; ++i) {
        oursWrong += md5Of(ours / fileName(i)) != digests[i];
        curlWrong += md5Of(curlFile(curl, i)) != digests[i];
    }
    bench::agree("files of both sides' last runs", oursWrong == 0 && curlWrong == 0,
                 std::to_string(kFiles) + " files each; differing from the served: ours " + std::to_string(oursWrong) +
                     ", curl's " + std::to_string(curlWrong));
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const fs::path data = SYNC_BENCH_DATA;
    generateSet(data);
    const std::vector<std::string> digests = servedDigests(data);
    const fs::path scratch = fs::temp_directory_path() / ("calcuvia-sync-bench-" + std::to_string(getpid()));
    const fs::path ours = scratch / "ours", curl = scratch / "curl", config = scratch / "curl.config",
                   md5List = scratch / "curl.md5";

    datahost::DataHostOptions options;
    options.dataRoot = data.string();
    options.stateDir = (scratch / "state").string();
    datahost::DataHost host(options);
    host.start();
    const std::string manifestUrl = host.url() + "data/manifest.json";
    fs::create_directories(scratch);
    writeCurlConfig(config, host.url() + "data/content/", curl);
    writeMd5List(md5List, digests, curl);
    std::printf("ours: the data-folder sync (manifest, plan, downloads, the MD5 of every file checked)\n");
    std::printf("baseline: one curl process over one connection, no check; then the same followed by one md5sum "
                "process checking every file\n");

    // Each side starts from an empty folder of its own, which keeps its last run's files; the
    // warm-up also has the host build its manifest.
    const auto oursFromEmpty = [&] {
        emptyFolder(ours);
        return bench::seconds([&] { ourSync(manifestUrl, ours); });
    };
    const bench::Pair againstCurl = bench::measureTimedPair(1, runs, oursFromEmpty, [&] {
        emptyFolder(curl);
        return bench::seconds([&] { curlFetch(config); });
    });
    const bench::Pair againstChecked = bench::measureTimedPair(1, runs, oursFromEmpty, [&] {
        emptyFolder(curl);
        return bench::seconds([&] {
            curlFetch(config);
            md5sumCheck(md5List);
        });
    });
    host.stop();
    compareWithServed(digests, ours, curl);
    fs::remove_all(scratch);

    bench::machineLimits();  // printed once, before the rows
    const double mb = static_cast<double>(kTotalBytes) / (1 << 20);
    const auto reportPair = [&](const char* baseline, const bench::Pair& pair) {
        char name[96];
        std::snprintf(name, sizeof name, "sync %d files, %lld MB (baseline %s)", kFiles,
                      static_cast<long long>(kTotalBytes >> 20), baseline);
        bench::report(name, pair, bench::Work{static_cast<double>(kTotalBytes), 0.0});
        std::printf("    sync %.0f MB/s, %s %.0f MB/s: sync ratio %.2fx the baseline's throughput (%d runs)\n",
                    mb / pair.ours.median(), baseline, mb / pair.baseline.median(), pair.speedup(), runs);
    };
    reportPair("curl", againstCurl);
    reportPair("curl + md5sum", againstChecked);
    return bench::exitStatus();
}
