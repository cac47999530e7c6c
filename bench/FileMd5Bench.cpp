// MD5 of a 256 MiB file through the host's helpers against OpenSSL's own MD5 over the same bytes,
// measured in the same run. The file lives in a temporary folder for the run only.
#include "BenchRatio.h"

#include "host/files/Crypto.h"
#include "host/files/FileUtility.h"

#include <openssl/evp.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// 268435456 bytes, a whole number of MiB, so the 1 MiB writes in main add up to exactly this size.
constexpr std::size_t FileSize = 256u << 20;

// Empty until main assigns it, which has to happen before anything below opens the file.
std::string& FilePath() {
    static std::string path;
    return path;
}

const GameCore::Bytes& FileBytes() {
    // Read once, on the first call, and kept until exit. The in-memory benchmarks call this ahead
    // of their loops, so the disk read is not timed.
    static const GameCore::Bytes bytes = GameCore::FileUtility::ReadBytesFromFile(FilePath());
    return bytes;
}

std::string Hex(const unsigned char* digest, unsigned int size) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        // High half first, and always two digits: 0x0A becomes "0a", so a 16-byte MD5 gives 32
        // characters.
        out.push_back(digits[digest[i] >> 4]);
        out.push_back(digits[digest[i] & 0x0F]);
    }
    return out;
}

// Baseline for the file: read it in 1 MiB pieces and feed OpenSSL's digest.
std::string OpenSslFileMd5(const std::string& path) {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_md5(), nullptr);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    std::vector<unsigned char> buffer(1u << 20);
    std::size_t got = 0;
    // Only the got bytes of each read are hashed, as a read may fill less than the buffer; zero
    // ends the loop.
    while ((got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
        EVP_DigestUpdate(context, buffer.data(), got);
    }
    std::fclose(file);
    // Sized for the largest digest OpenSSL supports; size receives the length really written, 16
    // for MD5.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(context, digest, &size);
    EVP_MD_CTX_free(context);
    return Hex(digest, size);
}

void BM_FileUtilityGetFileMD5(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(GameCore::FileUtility::GetFileMD5(FilePath()));
    }
    // Each iteration hashes the whole file, so six iterations count as 1.5 GiB for the throughput
    // column.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FileSize));
}

void BM_OpenSslFileMd5(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(OpenSslFileMd5(FilePath()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FileSize));
}

void BM_CryptoMd5bytes(benchmark::State& state) {
    const GameCore::Bytes& bytes = FileBytes();
    for (auto _ : state) {
        benchmark::DoNotOptimize(GameCore::Crypto::md5bytes(bytes));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FileSize));
}

void BM_OpenSslMd5(benchmark::State& state) {
    const GameCore::Bytes& bytes = FileBytes();
    for (auto _ : state) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        // One-shot form without a context to manage; the hex conversion after it is inside the
        // timed loop too.
        EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr);
        benchmark::DoNotOptimize(Hex(digest, size));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FileSize));
}

// Several passes each, alternating candidate and baseline, so cache state is alike for both.
BENCHMARK(BM_OpenSslFileMd5)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_FileUtilityGetFileMD5)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_OpenSslMd5)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_CryptoMd5bytes)->Unit(benchmark::kMillisecond)->Iterations(6);

// Iterations(6) adds "/iterations:6" to the reported name. Change the count there and these
// strings must follow, or the ratio lines vanish.
PLOM_RATIO(GetFileMD5, "BM_FileUtilityGetFileMD5/iterations:6", "BM_OpenSslFileMd5/iterations:6");
PLOM_RATIO(md5bytes, "BM_CryptoMd5bytes/iterations:6", "BM_OpenSslMd5/iterations:6");

}  // namespace

int main(int argc, char** argv) {
    std::random_device random;
    // The random suffix keeps runs at the same time from sharing, and deleting, one folder.
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("plom-md5-bench-" + std::to_string(random()));
    std::filesystem::create_directories(folder);
    FilePath() = (folder / "data.bin").string();
    {
        // A fixed seed, so every run hashes the same bytes.
        std::mt19937_64 generator(42);
        std::vector<std::uint64_t> chunk((1u << 20) / sizeof(std::uint64_t));
        // The enclosing block closes the stream, which flushes the last bytes before the file is
        // hashed below.
        std::ofstream out(FilePath(), std::ios::binary);
        for (std::size_t written = 0; written < FileSize; written += 1u << 20) {
            for (std::uint64_t& word : chunk) {
                word = generator();
            }
            out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(1u << 20));
        }
    }
    int result = 0;
    // Timings mean something only if both sides compute the same digest, so a mismatch skips the
    // benchmarks and exits with 1.
    if (GameCore::FileUtility::GetFileMD5(FilePath()) != OpenSslFileMd5(FilePath())) {
        std::fprintf(stderr, "FileMd5Bench: digests differ\n");
        result = 1;
    } else {
        result = PlomBench::Main(argc, argv);
    }
    // With an error code remove_all reports failure instead of throwing, so a failed clean-up
    // leaves the result unchanged.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return result;
}
