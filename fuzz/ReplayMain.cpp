// The plain build of a fuzz target: feeds every file of the given folders (or the given files)
// to the target once, so the suite replays each corpus and a crash once found stays found.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

std::vector<std::filesystem::path> inputsOf(const std::filesystem::path &argument)
{
    std::vector<std::filesystem::path> inputs;
    if (std::filesystem::is_directory(argument)) {
        for (const auto &entry : std::filesystem::recursive_directory_iterator(argument)) {
            if (entry.is_regular_file())
                inputs.push_back(entry.path());
        }
    } else {
        inputs.push_back(argument);
    }
    return inputs;
}

void replay(const std::filesystem::path &input)
{
    std::ifstream file(input, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // An empty vector's data() may be null; the fuzzer always passes a valid pointer.
    static const uint8_t none = 0;
    const auto *data = bytes.empty() ? &none : reinterpret_cast<const uint8_t *>(bytes.data());
    LLVMFuzzerTestOneInput(data, bytes.size());
}

} // namespace

int main(int argc, char **argv)
{
    std::size_t count = 0;
    for (int i = 1; i < argc; ++i) {
        for (const auto &input : inputsOf(argv[i])) {
            replay(input);
            ++count;
        }
    }
    std::printf("replayed %zu inputs\n", count);
    // A corpus that went missing would otherwise pass without testing anything.
    return count > 0 ? 0 : 1;
}
