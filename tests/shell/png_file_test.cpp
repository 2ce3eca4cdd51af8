// PNG files that are whole or absent: the picture reads back, and a refused write, a full
// device or a stop signal leave no file of the new picture, cut or whole.
#include "shell/png_file.hpp"

#include <gtest/gtest.h>

#include <SDL_image.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "rules/errors.hpp"
#include "shell/render_scale.hpp"
#include "tests/support/temp_folder.hpp"

namespace {

// Set in a child that is to receive SIGTERM part way through a write: once the picture's
// bytes are in the new file, as it is forced to the device. This binary's own fsync
// stands in for the system's; every other call goes through.
bool stop_when_syncing = false;

}  // namespace

extern "C" int fsync(int fd) {
    if (stop_when_syncing) {
        ::raise(SIGTERM);
    }
    static const auto system_fsync = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
    return system_fsync(fd);
}

namespace ntk::png_file {
namespace {

namespace fs = std::filesystem;
using ntk::testing::TempFolder;

// A small picture with a different colour in every pixel.
render::SurfacePtr picture() {
    render::SurfacePtr surface(
        SDL_CreateRGBSurfaceWithFormat(0, 40, 30, 32, SDL_PIXELFORMAT_ARGB8888));
    for (int y = 0; y < surface->h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) +
                                                     y * surface->pitch);
        for (int x = 0; x < surface->w; ++x) {
            row[x] = 0xFF000000U | static_cast<std::uint32_t>(x * 6) << 16 |
                     static_cast<std::uint32_t>(y * 8) << 8 | 0x40U;
        }
    }
    return surface;
}

std::vector<std::uint32_t> pixels_of(SDL_Surface& surface) {
    render::SurfacePtr argb(SDL_ConvertSurfaceFormat(&surface, SDL_PIXELFORMAT_ARGB8888, 0));
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < argb->h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(
            static_cast<const std::uint8_t*>(argb->pixels) + y * argb->pitch);
        pixels.insert(pixels.end(), row, row + argb->w);
    }
    return pixels;
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string bytes_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PngFile, WritesAPictureThatReadsBackAndReplacesTheOldFile) {
    TempFolder folder;
    const fs::path file = folder.path() / "frame.png";
    std::ofstream(file) << "an older picture";
    const render::SurfacePtr drawn = picture();
    write(*drawn, file);
    const render::SurfacePtr read(IMG_Load(file.c_str()));
    ASSERT_TRUE(read) << IMG_GetError();
    EXPECT_EQ(pixels_of(*read), pixels_of(*drawn));
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"frame.png"});
}

// The process may write only a few bytes more to any file, as on a device that is full.
// The limit's own signal is ignored, so the write fails as it would there.
class NearlyFullDevice {
  public:
    NearlyFullDevice() {
        ::getrlimit(RLIMIT_FSIZE, &before_);
        ignored_ = ::signal(SIGXFSZ, SIG_IGN);
        const rlimit few_bytes{64, before_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &few_bytes);
    }
    ~NearlyFullDevice() {
        ::setrlimit(RLIMIT_FSIZE, &before_);
        ::signal(SIGXFSZ, ignored_);
    }
    NearlyFullDevice(const NearlyFullDevice&) = delete;
    NearlyFullDevice& operator=(const NearlyFullDevice&) = delete;

  private:
    rlimit before_{};
    void (*ignored_)(int) = nullptr;
};

struct RefusalCase {
    std::string name;
    std::string target;  // inside the test's folder
    std::string cause;
    bool full_device = false;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class RefusedWrite : public ::testing::TestWithParam<RefusalCase> {};

// The cause comes with the file's name, and nothing new is left: an older file at the
// target keeps its bytes and no temporary file stays beside it.
TEST_P(RefusedWrite, SaysWhyAndLeavesTheFolderAsItWas) {
    const RefusalCase& c = GetParam();
    TempFolder folder;
    const fs::path target = folder.path() / c.target;
    std::ofstream(folder.path() / "frame.png") << "an older picture";
    fs::create_directory(folder.path() / "a folder.png");
    const std::vector<std::string> before = names_in(folder.path());
    const render::SurfacePtr drawn = picture();
    std::string message;
    {
        std::unique_ptr<NearlyFullDevice> full;
        if (c.full_device) {
            full = std::make_unique<NearlyFullDevice>();
        }
        try {
            write(*drawn, target);
        } catch (const std::runtime_error& error) {
            message = message_with_causes(error);
        }
    }
    EXPECT_EQ(message, "cannot write " + target.string() + ": " + c.cause);
    EXPECT_EQ(names_in(folder.path()), before);
    EXPECT_EQ(bytes_of(folder.path() / "frame.png"), "an older picture");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RefusedWrite,
    ::testing::Values(RefusalCase{"a_full_device", "frame.png", "File too large", true},
                      RefusalCase{"a_folder_that_is_not_there", "gone/frame.png",
                                  "No such file or directory"},
                      RefusalCase{"a_folder_in_the_way", "a folder.png", "Is a directory"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// SIGTERM (as SIGINT) arriving with the picture written but not yet in place: the
// process ends by that signal, as it would have without the write, and leaves neither
// the new picture nor its unfinished file.
TEST(PngFile, AStopSignalDuringTheWriteLeavesNoUnfinishedFile) {
    TempFolder folder;
    const render::SurfacePtr drawn = picture();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGTERM, SIG_DFL);
        stop_when_syncing = true;
        try {
            write(*drawn, folder.path() / "frame.png");
        } catch (...) {
        }
        ::_exit(0);  // the signal should have ended the child before this
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child exited with status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace ntk::png_file
