// The data-folder sync against curl: 300 files, 204 MB in all, served by the data host on
// loopback; our client (manifest, plan, download with checksums) into an empty folder against
// one curl process fetching the same files over one connection. Prints both medians, the
// throughputs and their ratio (ours / curl's).
//
// The file set is generated once (fixed seed) into the folder the build names and kept.
//
// sync_bench [runs]      (default 3 runs of each, alternating)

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

double ourSync(const std::string& manifestUrl, const fs::path& target)
{
    fs::remove_all(target);
    fs::create_directories(target);
    return bench::seconds([&] {
        const std::unique_ptr<syncdir::SyncDir> sync = syncdir::createSyncDir(manifestUrl, syncdir::fileUriFromPath(target));
        syncdir::SyncInfo info = sync->connect();
        if (info.status == 0) info = sync->plan();
        const syncdir::SyncResult result = info.status == 0 ? sync->sync() : info;
        if (result.status != 0) {
            std::fprintf(stderr, "sync failed: %s\n", result.message.c_str());
            std::exit(EXIT_FAILURE);
        }
    });
}

// One curl process, one connection, every file of the set.
double curlFetch(const std::string& contentUrl, const fs::path& target)
{
    fs::remove_all(target);
    fs::create_directories(target);
    const fs::path config = target / "curl.config";
    {
        std::ofstream out(config);
        for (int i = 0; i < kFiles; ++i)
            out << "url = \"" << contentUrl << fileName(i) << "\"\noutput = \"" << (target / ("f" + std::to_string(i))).string()
                << "\"\n";
    }
    return bench::seconds([&] {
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
    });
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const fs::path data = SYNC_BENCH_DATA;
    generateSet(data);
    const fs::path scratch = fs::temp_directory_path() / ("calcuvia-sync-bench-" + std::to_string(getpid()));

    datahost::DataHostOptions options;
    options.dataRoot = data.string();
    options.stateDir = (scratch / "state").string();
    datahost::DataHost host(options);
    host.start();
    const std::string manifestUrl = host.url() + "data/manifest.json";
    // the host's manifest (its checksums) is built before either side is timed
    ourSync(manifestUrl, scratch / "warm-up");

    std::vector<double> ours, curl;
    for (int run = 0; run < runs; ++run) {
        ours.push_back(ourSync(manifestUrl, scratch / "ours"));
        curl.push_back(curlFetch(host.url() + "data/content/", scratch / "curl"));
    }
    host.stop();
    fs::remove_all(scratch);

    const double mb = static_cast<double>(kTotalBytes) / (1 << 20);
    const double oursMedian = median(ours), curlMedian = median(curl);
    std::printf("sync:  median %.3f s, %.0f MB/s (%d files, %.0f MB, %d runs)\n", oursMedian, mb / oursMedian, kFiles,
                mb, runs);
    std::printf("curl:  median %.3f s, %.0f MB/s\n", curlMedian, mb / curlMedian);
    std::printf("sync ratio: %.2fx curl's throughput\n", curlMedian / oursMedian);
    return EXIT_SUCCESS;
}
