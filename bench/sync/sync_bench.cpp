// The data-folder sync against curl: 300 files, 204 MB in all, served by the data host on
// loopback; our client (manifest, plan, download with checksums) into an empty folder against
// one curl process fetching the same files over one connection. Prints both medians, the
// throughputs and their ratio (curl's time over ours).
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

#include "bench/harness.h"
#include "datahost/data_host.h"
#include "syncdir/sync_dir.h"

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

// A curl configuration that fetches every file of the set into `target`.
void writeCurlConfig(const fs::path& config, const std::string& contentUrl, const fs::path& target)
{
    std::ofstream out(config);
    for (int i = 0; i < kFiles; ++i)
        out << "url = \"" << contentUrl << fileName(i) << "\"\noutput = \"" << (target / ("f" + std::to_string(i))).string()
            << "\"\n";
}

// One curl process, one connection, every file of the set.
void curlFetch(const fs::path& config)
{
    const pid_t child = fork();
    if (child == 0) {
        execlp("curl", "curl", "--silent", "--fail", "--config", config.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "curl failed (status %d)\n", status);
        std::exit(EXIT_FAILURE);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const fs::path data = SYNC_BENCH_DATA;
    generateSet(data);
    const fs::path scratch = fs::temp_directory_path() / ("calcuvia-sync-bench-" + std::to_string(getpid()));
    const fs::path ours = scratch / "ours", curl = scratch / "curl", config = scratch / "curl.config";

    datahost::DataHostOptions options;
    options.dataRoot = data.string();
    options.stateDir = (scratch / "state").string();
    datahost::DataHost host(options);
    host.start();
    const std::string manifestUrl = host.url() + "data/manifest.json";
    fs::create_directories(scratch);
    writeCurlConfig(config, host.url() + "data/content/", curl);

    // Both start from empty folders; the warm-up also has the host build its manifest.
    const bench::Pair pair = bench::measurePair(
        1, runs, [&] { ourSync(manifestUrl, ours); }, [&] { curlFetch(config); },
        [&] {
            for (const fs::path& folder : {ours, curl}) {
                fs::remove_all(folder);
                fs::create_directories(folder);
            }
        });
    host.stop();
    fs::remove_all(scratch);

    bench::machineLimits();  // printed once, before the row
    char name[96];
    std::snprintf(name, sizeof name, "sync %d files, %lld MB (baseline curl)", kFiles,
                  static_cast<long long>(kTotalBytes >> 20));
    bench::report(name, pair, bench::Work{static_cast<double>(kTotalBytes), 0.0});
    const double mb = static_cast<double>(kTotalBytes) / (1 << 20);
    std::printf("sync %.0f MB/s, curl %.0f MB/s: sync ratio %.2fx curl's throughput (%d runs)\n",
                mb / pair.ours.median(), mb / pair.baseline.median(), pair.speedup(), runs);
    return EXIT_SUCCESS;
}
