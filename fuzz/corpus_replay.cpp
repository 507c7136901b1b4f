// Runs the picture fuzzer's entry over every file of a corpus folder, and loads each file through the
// picture holder by its extension, so the seeds stay a regression test without libFuzzer.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/Graphics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize);

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS-FOLDER\n", argv[0]);
        return 2;
    }
    std::vector<std::filesystem::path> Files;
    for (const auto& Entry : std::filesystem::directory_iterator(argv[1]))
        if (Entry.is_regular_file()) Files.push_back(Entry.path());
    std::sort(Files.begin(), Files.end());
    int Loaded = 0;
    for (const auto& File : Files) {
        TMemoryStream Bytes;
        Bytes.LoadFromFile(File.string());
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(Bytes.Memory()),
                               static_cast<size_t>(Bytes.GetSize()));
        TPicture Picture;
        try {
            Picture.LoadFromFile(File.string());
            ++Loaded;
        } catch (const EInvalidGraphic& E) {
            std::printf("refused: %s\n", E.what());
        }
    }
    std::printf("%zu files replayed, %d loaded\n", Files.size(), Loaded);
    return Files.empty() ? 1 : 0;
}
