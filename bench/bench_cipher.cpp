// Blowfish-CBC throughput: our cipher next to OpenSSL's on the same buffers.

#include "openssl_bf.h"

#include "core/format/blowfish.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Each pass works on 1 MiB.
constexpr int kSize = 1 << 20;
const unsigned char kKey[16] = {'b', 'e', 'n', 'c', 'h', 'm', 'a', 'r',
                                'k', '-', 'k', 'e', 'y', '-', '1', '6'};

// A fixed, repeatable byte pattern, so every run and both ciphers work on the same input.
std::vector<unsigned char> buffer() {
    std::vector<unsigned char> b(kSize);
    for (int i = 0; i < kSize; ++i) b[i] = static_cast<unsigned char>(i * 131 + 7);
    return b;
}

void Quilvex_Encipher(benchmark::State& state) {
    qx::Blowfish bf;
    bf.setKey(QByteArray(reinterpret_cast<const char*>(kKey), 16));
    auto b = buffer();
    for (auto _ : state) {
        // The IV is set again on every pass, so no pass depends on what the previous one left in
        // it. The buffer itself is enciphered in place, so each pass works on the previous pass's
        // output.
        uint32_t iv[2] = {1, 2};
        bf.encryptCbc(b.data(), b.size(), iv);
        benchmark::DoNotOptimize(b.data());
    }
    // The bytes processed let the library report throughput as well as time.
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

void Quilvex_Decipher(benchmark::State& state) {
    qx::Blowfish bf;
    bf.setKey(QByteArray(reinterpret_cast<const char*>(kKey), 16));
    auto b = buffer();
    for (auto _ : state) {
        uint32_t iv[2] = {1, 2};
        bf.decryptCbc(b.data(), b.size(), iv);
        benchmark::DoNotOptimize(b.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

void OpenSSL_Encipher(benchmark::State& state) {
    auto b = buffer();
    for (auto _ : state) {
        bench::opensslBfCbc(true, b.data(), kSize, kKey);
        benchmark::DoNotOptimize(b.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

void OpenSSL_Decipher(benchmark::State& state) {
    auto b = buffer();
    for (auto _ : state) {
        bench::opensslBfCbc(false, b.data(), kSize, kKey);
        benchmark::DoNotOptimize(b.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

// Registered in pairs, so each of our results is printed right next to OpenSSL's for the same
// direction.
BENCHMARK(Quilvex_Encipher);
BENCHMARK(OpenSSL_Encipher);
BENCHMARK(Quilvex_Decipher);
BENCHMARK(OpenSSL_Decipher);

}  // namespace

BENCHMARK_MAIN();
