// Runs a fuzz target without libFuzzer: every file of the corpus folders
// named on the command line, then a fixed number of pseudo-random inputs
// derived from them (truncations, bit flips, random bytes), so that the
// ordinary test run exercises each decoder even where libFuzzer is missing.
// FUZZ_REPLAY_VARIATIONS sets that number (0: the corpus alone, which is what
// the coverage report measures).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

void runOne(const Bytes& input) {
    // a copy of exactly the input's size, so reading past it is caught
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(input.size() ? input.size() : 1));
    if (!input.empty()) std::copy(input.begin(), input.end(), copy);
    LLVMFuzzerTestOneInput(copy, input.size());
    std::free(copy);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<Bytes> seeds;
    for (int i = 1; i < argc; ++i) {
        std::error_code ec;
        if (!std::filesystem::is_directory(argv[i], ec)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(argv[i])) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    seeds.push_back({});
    for (const Bytes& s : seeds) runOne(s);

    std::mt19937 rng(12345);
    const char* variations = std::getenv("FUZZ_REPLAY_VARIATIONS");
    const int rounds = variations != nullptr && *variations != '\0' ? std::atoi(variations) : 4000;
    for (int r = 0; r < rounds; ++r) {
        Bytes b = seeds[rng() % seeds.size()];
        switch (rng() % 4) {
            case 0:  // truncate
                if (!b.empty()) b.resize(rng() % b.size());
                break;
            case 1:  // flip bytes
                for (int k = 0; k < 4 && !b.empty(); ++k) b[rng() % b.size()] ^= uint8_t(1u << (rng() % 8));
                break;
            case 2:  // set bytes to extremes
                for (int k = 0; k < 3 && !b.empty(); ++k) b[rng() % b.size()] = (rng() & 1) ? 0xFF : 0x00;
                break;
            default: {  // random bytes
                b.resize(rng() % 700);
                for (auto& x : b) x = uint8_t(rng());
            }
        }
        runOne(b);
    }
    std::printf("replayed %zu corpus inputs and %d variations\n", seeds.size(), rounds);
    return 0;
}
