// The baseline of the whole-generation benchmark: copies the bytes that a generation embeds (the header
// picture and the exercise pictures) into one file with read and write through a 256 KiB buffer.
// Usage: copy OUT DATADIR N; it copies DATADIR/A.bmp, then DATADIR/1.jpg .. DATADIR/N.jpg.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kBufferSize = 256 * 1024;

[[noreturn]] void Fail(const std::string& AWhat)
{
    std::fprintf(stderr, "copy: %s: %s\n", AWhat.c_str(), std::strerror(errno));
    std::exit(1);
}

void WriteAll(int AOut, const char* AData, size_t ACount, const std::string& AName)
{
    while (ACount > 0) {
        const ssize_t N = ::write(AOut, AData, ACount);
        if (N < 0 && errno == EINTR) continue;
        if (N <= 0) Fail(AName);
        AData += N;
        ACount -= static_cast<size_t>(N);
    }
}

void Append(int AOut, const std::string& AOutName, const std::string& AFileName, std::vector<char>& ABuffer)
{
    const int In = ::open(AFileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (In < 0) Fail(AFileName);
    for (;;) {
        const ssize_t N = ::read(In, ABuffer.data(), ABuffer.size());
        if (N < 0 && errno == EINTR) continue;
        if (N < 0) Fail(AFileName);
        if (N == 0) break;
        WriteAll(AOut, ABuffer.data(), static_cast<size_t>(N), AOutName);
    }
    ::close(In);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: copy OUT DATADIR N\n");
        return 2;
    }
    const std::string OutName = argv[1];
    const std::string Dir = argv[2];
    const long Count = std::strtol(argv[3], nullptr, 10);
    const int Out = ::open(OutName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (Out < 0) Fail(OutName);
    std::vector<char> Buffer(kBufferSize);
    Append(Out, OutName, Dir + "/A.bmp", Buffer);
    for (long K = 1; K <= Count; ++K)
        Append(Out, OutName, Dir + "/" + std::to_string(K) + ".jpg", Buffer);
    if (::close(Out) != 0) Fail(OutName);
    return 0;
}
