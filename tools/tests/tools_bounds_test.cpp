// What the tools promise about size and truth: a movie no longer than its
// input, "intact" only for a movie the format allows, and extractions that
// are whole or not there at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "media_input.h"
#include "tool_fixtures.h"
#include "tool_runner.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#endif

namespace fs = std::filesystem;

namespace {

std::string freshFolder(const std::string& name) {
    const std::string dir = fixtures::scratch(name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

void putLe32(std::string& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = char(value >> (8 * i));
}

std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// Two input pictures: the movie holds what their duration calls for at the
// movie's rate, and a stream slower than a picture a second is refused
// before anything is written (a header of F1:2147483647 asks for 68 years).
TEST(AmvpackBounds, PicturesFollowTheInputsDuration) {
    struct Case {
        const char* rate;
        const char* options;
        int pictures;  // 0: refused
    };
    const Case cases[] = {
        {"1:2147483647", "", 0},
        {"1:1000", "", 0},
        {"1:2", "--fps 12", 0},
        {"999:1000", "", 0},
        {"1:1", "", 2},
        {"1:1", "--fps 4", 8},
        {"4:1", "--out-fps 120", 60},
        {"1000:1", "", 1},
        {"2147483647:1", "--fps 1", 1},
    };
    const std::string y4m = fixtures::scratch("bounds.y4m"), out = fixtures::scratch("bounds.amv");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rate) + " " + c.options);
        ASSERT_TRUE(fixtures::writeY4m(y4m, 96, 64, 2, "420jpeg", c.rate));
        fs::remove(out);
        ToolRun r = runTool("amvpack", std::string(c.options) + " " + q(y4m) + " " + q(out));
        if (c.pictures == 0) {
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find("frame rate F" + std::string(c.rate)), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("1 picture per second or more are accepted"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("1 to 120 per second"), std::string::npos) << r.err;
            EXPECT_FALSE(fs::exists(out));
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
            ToolRun info = runTool("amvinfo", q(out));
            const size_t at = info.out.find("pictures:");
            ASSERT_NE(at, std::string::npos) << info.out;
            EXPECT_EQ(std::atol(info.out.c_str() + at + 9), c.pictures) << info.out;
        }
    }
}

// A header that disagrees with the pictures, or names a sound rate no movie
// has, is damage; the rates at the ends of the range are not.
TEST(AmvinfoIntact, HeaderMustFitThePicturesAndTheFormat) {
    const std::string y4m = fixtures::scratch("intact.y4m"), good = fixtures::scratch("intact.amv");
    ASSERT_TRUE(fixtures::writeY4m(y4m, 160, 120, 4, "420jpeg", "4:1"));
    ASSERT_EQ(runTool("amvpack", "--size 160x120 " + q(y4m) + " " + q(good)).status, 0);
    const std::string bytes = slurp(good);
    struct Case {
        const char* name;
        size_t offset;
        std::vector<uint32_t> values;
        const char* damage;  // nullptr: intact
    };
    const Case cases[] = {
        {"as written", 64, {160, 120}, nullptr},
        {"header smaller than the pictures", 64, {96, 64}, "the picture holds 80 tiles (the tiles of a 160 x 120 picture), but the header says 96 x 64 (24 tiles)"},
        {"header a little smaller", 64, {128, 96}, "the picture holds 80 tiles"},
        {"sound rate 1 Hz", 288, {1}, "header at byte 288: sound rate 1 Hz is not one an AMV movie has (1000 to 192000 Hz)"},
        {"sound rate 999 Hz", 288, {999}, "header at byte 288: sound rate 999 Hz"},
        {"sound rate 1000 Hz", 288, {1000}, nullptr},
        {"sound rate 192000 Hz", 288, {192000}, nullptr},
    };
    const std::string path = fixtures::scratch("intact_case.amv");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string changed = bytes;
        for (size_t i = 0; i < c.values.size(); ++i) putLe32(changed, c.offset + 4 * i, c.values[i]);
        ASSERT_TRUE(fixtures::writeText(path, changed));
        ToolRun r = runTool("amvinfo", q(path));
        if (!c.damage) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_NE(r.out.find("status:            intact"), std::string::npos) << r.out;
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out.find("status:            intact"), std::string::npos) << r.out;
            EXPECT_NE(r.err.find(std::string("amvinfo: damaged: ") + (c.offset == 64 ? "chunk 0 (\"00dc\") at byte 324: " : "") + c.damage),
                      std::string::npos)
                << r.err;
        }
    }
    // Pictures of another size are not extracted as scrambled ones.
    const std::string dir = freshFolder("intact_extract");
    std::string smaller = bytes;
    putLe32(smaller, 64, 96);
    putLe32(smaller, 68, 64);
    ASSERT_TRUE(fixtures::writeText(path, smaller));
    ToolRun r = runTool("amvinfo", "--extract " + q(dir) + " " + q(path));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("not extracted: 4 empty or undecodable picture(s): 1, 2, 3, 4"), std::string::npos) << r.err;
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"sound.wav"});
}

#ifndef _WIN32
// An extraction that fails part way (here: a file size limit, as a full disk
// would) leaves the folder as it was; one that succeeds replaces the files.
TEST(AmvinfoExtract, AFailedExtractionLeavesTheFolderAsItWas) {
    const std::string y4m = fixtures::scratch("extract.y4m"), movie = fixtures::scratch("extract.amv");
    // 12 pictures at 4 per second: 3 s of 22050 Hz sound, a WAV of 132 KB,
    // pictures of 18 KB each.
    ASSERT_TRUE(fixtures::writeY4m(y4m, 96, 64, 12, "420jpeg", "4:1"));
    ASSERT_EQ(runTool("amvpack", q(y4m) + " " + q(movie)).status, 0);
    const std::string dir = freshFolder("extract_into");
    ASSERT_TRUE(fixtures::writeText(dir + "/picture_00001.bmp", "old picture"));
    ASSERT_TRUE(fixtures::writeText(dir + "/sound.wav", "old sound"));
    ASSERT_TRUE(fixtures::writeText(dir + "/notes.txt", "mine"));
    const std::vector<std::string> before = namesIn(dir);

    // 100 blocks are 51 or 102 KB (the shell's unit is 512 or 1024 bytes):
    // room for the pictures, not for the sound.
    const std::string err = fixtures::scratch("extract_err.txt");
    const std::string cmd = "ulimit -f 100; trap '' XFSZ; exec " + q(toolPath("amvinfo")) + " --extract " + q(dir) + " " +
                            q(movie) + " >/dev/null 2>" + q(err);
    const int rc = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), 1);
    EXPECT_NE(slurp(err).find("cannot write"), std::string::npos) << slurp(err);
    EXPECT_NE(slurp(err).find("nothing extracted"), std::string::npos) << slurp(err);
    EXPECT_EQ(namesIn(dir), before);
    EXPECT_EQ(slurp(dir + "/picture_00001.bmp"), "old picture");
    EXPECT_EQ(slurp(dir + "/sound.wav"), "old sound");

    ToolRun r = runTool("amvinfo", "--extract " + q(dir) + " " + q(movie));
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> names = namesIn(dir);
    EXPECT_EQ(names.size(), 14u);  // 12 pictures, the sound, notes.txt
    EXPECT_EQ(slurp(dir + "/picture_00001.bmp").compare(0, 2, "BM"), 0);
    EXPECT_EQ(slurp(dir + "/notes.txt"), "mine");
    amvtools::Sound sound;
    std::string error;
    ASSERT_TRUE(amvtools::readWav(dir + "/sound.wav", sound, error)) << error;
    EXPECT_EQ(sound.samples.size(), size_t(3 * 22050));
}

// A run stopped by a signal part way leaves the folder as it was too.
TEST(AmvinfoExtract, AnInterruptedExtractionLeavesTheFolderAsItWas) {
    const std::string y4m = fixtures::scratch("interrupt.y4m"), movie = fixtures::scratch("interrupt.amv");
    ASSERT_TRUE(fixtures::writeY4m(y4m, 160, 120, 300, "420jpeg", "25:1"));
    ASSERT_EQ(runTool("amvpack", "--size 160x120 " + q(y4m) + " " + q(movie)).status, 0);
    const std::string dir = freshFolder("interrupt_into");
    ASSERT_TRUE(fixtures::writeText(dir + "/picture_00001.bmp", "old picture"));
    ASSERT_TRUE(fixtures::writeText(dir + "/sound.wav", "old sound"));
    const std::vector<std::string> before = namesIn(dir);
    auto staging = [&] {
        for (const std::string& name : namesIn(dir))
            if (name.rfind(".amvinfo-partial-", 0) == 0) return true;
        return false;
    };
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const int quiet = ::open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            execl(toolPath("amvinfo").c_str(), "amvinfo", "--extract", dir.c_str(), movie.c_str(), (char*)nullptr);
            _exit(127);
        }
        // Held still once its staging folder is there (bounded generously: a
        // loaded machine starts a sanitized program slowly).
        int status = 0;
        bool ended = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!staging() && !(ended = waitpid(pid, &status, WNOHANG) == pid) &&
               std::chrono::steady_clock::now() < deadline) {
        }
        kill(pid, SIGSTOP);
        if (ended || waitpid(pid, &status, WNOHANG) == pid) {
            kill(pid, SIGCONT);
            GTEST_SKIP() << "the extraction ended before it could be interrupted";
        }
        kill(pid, signal);
        kill(pid, SIGCONT);
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        EXPECT_EQ(namesIn(dir), before);
        EXPECT_EQ(slurp(dir + "/picture_00001.bmp"), "old picture");
        EXPECT_EQ(slurp(dir + "/sound.wav"), "old sound");
    }
}
#endif
