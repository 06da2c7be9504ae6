// amvpack and amvinfo facing hostile outputs and damaged inputs: an output
// that names the input, devices, pipes and planted links, signals in the
// middle of a run, movies cut short and pictures that are empty.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <thread>

#include "amv_container.h"
#include "media_input.h"
#include "tool_fixtures.h"
#include "tool_runner.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// Files in `dir` whose name starts with `stem` + ".amvpack-partial".
int leftoverTemporaries(const std::string& dir, const std::string& stem) {
    int n = 0;
    std::error_code ec;
    // With an error code the iterator of an unreadable folder is simply at its end, so the count
    // is 0 and nothing is thrown. Names are compared only at their start, so a temporary name with
    // more text after "partial" counts, and so does a symbolic link.
    for (const auto& e : fs::directory_iterator(dir, ec))
        n += e.path().filename().string().rfind(stem + ".amvpack-partial", 0) == 0;
    return n;
}

// Gives an empty folder, deleting whatever an earlier run left under that name, so
// leftoverTemporaries sees only what the current test produces. Two tests must not share a name.
std::string freshFolder(const std::string& name) {
    const std::string dir = fixtures::scratch(name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Chunk offsets of a movie the tools wrote.
std::vector<size_t> chunkOffsets(const std::string& bytes) {
    // Each offset points at a chunk's 4-byte identifier; the length follows it, little-endian, and
    // does not count the 8 header bytes. A chunk at 316 with length 1000 puts the next at 1324.
    // The loop condition keeps the length bytes inside the string, and a file with nothing after
    // the header gives an empty list. A chunk whose data runs past the end is still listed.
    std::vector<size_t> chunks;
    for (size_t at = 316; at + 8 <= bytes.size();) {
        chunks.push_back(at);
        at += 8 + (uint32_t(uint8_t(bytes[at + 4])) | uint32_t(uint8_t(bytes[at + 5])) << 8 |
                   uint32_t(uint8_t(bytes[at + 6])) << 16 | uint32_t(uint8_t(bytes[at + 7])) << 24);
    }
    return chunks;
}

}  // namespace

TEST(AmvpackOutput, AnOutputThatIsTheInputIsRefused) {
    const std::string dir = freshFolder("same_file");
    const std::string y4m = dir + "/in.y4m", wav = dir + "/in.wav";
    ASSERT_TRUE(fixtures::writeY4m(y4m, 96, 64, 4, "420jpeg", "4:1"));
    ASSERT_TRUE(fixtures::writeToneWav(wav, 8000, 1, 1.0));
    // Kept so that each case can show that neither input changed by a single byte.
    const std::string y4mBytes = slurp(y4m), wavBytes = slurp(wav);
    std::error_code ec;
    // Not all file systems support hard links. The error code turns a failure into a skipped case
    // instead of an exception.
    fs::create_hard_link(y4m, dir + "/hard.y4m", ec);
    const bool haveHardLink = !ec;
    struct Case {
        const char* name;
        std::string args;
    };
    // Only the first case could be caught by comparing the names as text. The others reach the
    // same file by another path or through the --audio input, so the tool has to compare the files
    // themselves.
    std::vector<Case> cases = {
        {"same name", q(y4m) + " " + q(y4m)},
        {"other spelling", q(y4m) + " " + q(dir + "/./in.y4m")},
        {"sound file as output", "--audio " + q(wav) + " " + q(y4m) + " " + q(wav)},
    };
    if (haveHardLink) cases.push_back({"hard link", q(y4m) + " " + q(dir + "/hard.y4m")});
#ifndef _WIN32
    fs::create_symlink(y4m, dir + "/link.y4m");
    cases.push_back({"symbolic link", q(y4m) + " " + q(dir + "/link.y4m")});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolRun r = runTool("amvpack", c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("is the input"), std::string::npos) << r.err;
        EXPECT_EQ(slurp(y4m), y4mBytes);
        EXPECT_EQ(slurp(wav), wavBytes);
    }
    EXPECT_EQ(leftoverTemporaries(dir, "in.y4m"), 0);
}

#ifndef _WIN32
TEST(AmvpackOutput, DevicesAndPipesAreWrittenInPlace) {
    const std::string dir = freshFolder("in_place");
    const std::string y4m = dir + "/in.y4m";
    ASSERT_TRUE(fixtures::writeY4m(y4m, 96, 64, 6, "420jpeg", "4:1"));
    ToolRun r = runTool("amvpack", q(y4m) + " /dev/null");
    EXPECT_EQ(r.status, 0) << r.err;
    struct stat st;
    // A tool that wrote a temporary file and renamed it over the output would, with enough rights,
    // replace the device by a regular file.
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    // A FIFO stays a FIFO, and what comes out of it is the whole movie, with
    // the length the input's size promises.
    const std::string fifo = dir + "/movie.fifo", captured = dir + "/captured.amv";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO waits for the other side, so the reader runs in the background. amvpack's
    // status is saved before `wait`, which would overwrite $?, and the wait makes sure that cat
    // has written everything before the capture is read.
    const std::string cmd = "cat " + q(fifo) + " >" + q(captured) + " & " + q(toolPath("amvpack")) + " " + q(y4m) + " " +
                            q(fifo) + " >/dev/null; status=$?; wait; exit $status";
    int rc = std::system(cmd.c_str());
    // The exit code is defined only if the shell ended normally, hence the order of the two tests.
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0);
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    const std::string movie = slurp(captured);
    EXPECT_EQ(chunkOffsets(movie).size(), 12u);
    ToolRun info = runTool("amvinfo", q(captured));
    EXPECT_EQ(info.status, 0) << info.err;
    // Six pictures at 4 per second last 1.5 s, stored as 2. A FIFO cannot be rewound to fill in
    // the length at the end, so it has to be right when the header goes out.
    EXPECT_NE(info.out.find("duration:          0:00:02 (length field)"), std::string::npos) << info.out;
    EXPECT_EQ(leftoverTemporaries(dir, "movie.fifo"), 0);
}

TEST(AmvpackOutput, LinksToFilesAreFollowedAndKept) {
    const std::string dir = freshFolder("links");
    const std::string y4m = dir + "/in.y4m";
    ASSERT_TRUE(fixtures::writeY4m(y4m, 96, 64, 6, "420jpeg", "4:1"));
    fs::create_directories(dir + "/real");
    ASSERT_TRUE(fixtures::writeText(dir + "/real/old.amv", "old movie"));
    fs::create_symlink(dir + "/real/old.amv", dir + "/absolute.amv");
    // A relative target counts from the folder of the link, not from the working directory. The
    // chain adds a second link to resolve, and the dangling one names a file that is not there.
    fs::create_symlink("real/old.amv", dir + "/relative.amv");
    fs::create_symlink("relative.amv", dir + "/chain.amv");
    fs::create_symlink("real/new.amv", dir + "/dangling.amv");
    struct Case {
        const char* link;
        bool written;  // else refused, nothing written
    };
    const Case cases[] = {{"absolute.amv", true}, {"relative.amv", true}, {"chain.amv", true}, {"dangling.amv", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        const std::string link = dir + "/" + c.link, pointsTo = fs::read_symlink(link).string();
        // Restored for each case: without this, the movie written by an earlier case would still
        // be there and the later checks would prove nothing.
        ASSERT_TRUE(fixtures::writeText(dir + "/real/old.amv", "old movie"));
        ToolRun r = runTool("amvpack", q(y4m) + " " + q(link));
        // Renaming a finished file over the link would leave a regular file in its place, with the
        // old target untouched.
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link).string(), pointsTo);
        if (c.written) {
            EXPECT_EQ(r.status, 0) << r.err;
            const std::string movie = slurp(dir + "/real/old.amv");
            EXPECT_EQ(chunkOffsets(movie).size(), 12u);
            EXPECT_EQ(runTool("amvinfo", q(link)).status, 0);
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find("which does not exist"), std::string::npos) << r.err;
            EXPECT_EQ(slurp(dir + "/real/old.amv"), "old movie");
            EXPECT_FALSE(fs::exists(dir + "/real/new.amv"));
        }
        // The temporary file could be named after the link or after the file it leads to, so both
        // folders are searched.
        EXPECT_EQ(leftoverTemporaries(dir, c.link), 0);
        EXPECT_EQ(leftoverTemporaries(dir + "/real", "old.amv"), 0);
    }
}

TEST(AmvpackOutput, APlantedLinkAtTheTemporaryNameIsNotFollowed) {
    const std::string dir = freshFolder("planted");
    const std::string y4m = dir + "/in.y4m", out = dir + "/out.amv", victim = dir + "/victim.txt";
    ASSERT_TRUE(fixtures::writeY4m(y4m, 96, 64, 3, "420jpeg", "4:1"));
    ASSERT_TRUE(fixtures::writeText(victim, "precious"));
    // The link sits at the plain temporary name. Opening that name for writing in the ordinary way
    // would follow it and overwrite the victim.
    fs::create_symlink(victim, out + ".amvpack-partial");
    ToolRun r = runTool("amvpack", q(y4m) + " " + q(out));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(victim), "precious");
    // The link must survive as well: the tool may neither write through it nor remove it, and has
    // to use another name for its own file.
    EXPECT_TRUE(fs::is_symlink(out + ".amvpack-partial"));
    EXPECT_EQ(slurp(out).compare(0, 4, "RIFF"), 0);
    EXPECT_EQ(leftoverTemporaries(dir, "out.amv"), 1);  // only the planted link
}

TEST(AmvpackOutput, SignalsRemoveTheTemporaryFile) {
    const std::string dir = freshFolder("signals");
    const std::string out = dir + "/out.amv";
    // One whole 4:2:0 picture, 9216 bytes of mid-grey.
    const std::string frame = "FRAME\n" + std::string(96 * 64 * 3 / 2, '\x80');
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(signal);
        int input[2];
        ASSERT_EQ(pipe(input), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            dup2(input[0], 0);
            // If the child kept its copy of the write end, the pipe would never report its end to
            // amvpack, even after the test closes its own.
            close(input[1]);
            execl(toolPath("amvpack").c_str(), "amvpack", "--quiet", "-", out.c_str(), (char*)nullptr);
            // Reached only when execl fails. _exit leaves without running the exit handlers and
            // flushing the output buffers copied from the test process.
            _exit(127);
        }
        close(input[0]);
        const std::string start = "YUV4MPEG2 W96 H64 F4:1\n" + frame;
        // One picture is less than a second at 4 per second, and the write end stays open, so
        // amvpack waits for more input instead of finishing the movie before the signal arrives.
        ASSERT_EQ(write(input[1], start.data(), start.size()), ssize_t(start.size()));
        // The run is waiting for more frames once its temporary file exists
        // (bounded generously: a loaded machine starts a sanitized program slowly).
        for (int i = 0; i < 6000 && leftoverTemporaries(dir, "out.amv") == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // After about a minute without the file, the child is killed and reaped before FAIL leaves
        // the test, so that no process is left behind.
        if (leftoverTemporaries(dir, "out.amv") != 1) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            close(input[1]);
            FAIL() << "amvpack did not create its temporary file";
        }
        kill(pid, signal);
        int status = 0;
        waitpid(pid, &status, 0);
        close(input[1]);
        // The signal must not end the process directly: amvpack has to catch it, remove its file
        // and then exit by itself. The exit code is left open.
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(leftoverTemporaries(dir, "out.amv"), 0);
        EXPECT_FALSE(fs::exists(out));
    }
}
#endif

// Standard output, under each of its names, carries the movie as a stream
// and nothing else; the names stay what they were.
TEST(AmvpackOutput, StandardOutputIsWrittenAsAStream) {
    const std::string dir = freshFolder("stdout");
    const std::string y4m = dir + "/in.y4m";
    ASSERT_TRUE(fixtures::writeY4m(y4m, 96, 64, 6, "420jpeg", "4:1"));
    std::vector<std::string> names = {"-"};
#ifndef _WIN32
    const std::string ownLink = dir + "/descriptor_link";
    // /proc/self is resolved by the process that opens it, so this link leads to the standard
    // output of amvpack, not to that of the test.
    fs::create_symlink("/proc/self/fd/1", ownLink);
    names.insert(names.end(), {ownLink, "/dev/stdout", "/dev/fd/1"});
#endif
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
#ifndef _WIN32
        struct stat before {}, after {};
        // False for "-", which is an argument and not a file, so the comparison at the end of the
        // loop is skipped for it.
        const bool hadName = lstat(name.c_str(), &before) == 0;
#endif
        ToolRun r = runTool("amvpack", q(y4m) + " " + q(name));
        EXPECT_EQ(r.status, 0) << r.err;
        // The closing message has to go to standard error, because standard output carries the
        // movie.
        EXPECT_NE(r.err.find("amvpack: wrote"), std::string::npos) << r.err;
        EXPECT_EQ(chunkOffsets(r.out).size(), 12u);
        const std::string captured = dir + "/captured.amv";
        ASSERT_TRUE(fixtures::writeText(captured, r.out));
        ToolRun info = runTool("amvinfo", q(captured));
        EXPECT_EQ(info.status, 0) << info.err;
        EXPECT_NE(info.out.find("duration:          0:00:02 (length field)"), std::string::npos) << info.out;
#ifndef _WIN32
        if (hadName) {
            ASSERT_EQ(lstat(name.c_str(), &after), 0);
            EXPECT_EQ(S_ISLNK(after.st_mode), S_ISLNK(before.st_mode));
            // The same inode number shows that the name was not removed and created again.
            EXPECT_EQ(after.st_ino, before.st_ino);
        }
#endif
    }
    EXPECT_EQ(leftoverTemporaries(dir, "descriptor_link"), 0);
}

TEST(AmvinfoDamage, MoviesCutAtChunkBoundariesAreTruncated) {
    const std::string y4m = fixtures::scratch("cut_src.y4m"), good = fixtures::scratch("cut_good.amv");
    // 12 pictures at 4 per second: 3 seconds, 24 chunks.
    ASSERT_TRUE(fixtures::writeY4m(y4m, 96, 64, 12, "420jpeg", "4:1"));
    ASSERT_EQ(runTool("amvpack", q(y4m) + " " + q(good)).status, 0);
    const std::string bytes = slurp(good);
    std::vector<size_t> chunks = chunkOffsets(bytes);
    ASSERT_EQ(chunks.size(), 24u);
    chunks.push_back(bytes.size());
    const std::string cut = fixtures::scratch("cut.amv");
    // Every cut at a chunk boundary before the last second: a picture without
    // its sound, or too few seconds for the length field.
    for (size_t keep = 0; keep <= 16; ++keep) {
        SCOPED_TRACE(keep);
        ASSERT_TRUE(fixtures::writeText(cut, bytes.substr(0, chunks[keep])));
        ToolRun r = runTool("amvinfo", q(cut));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find("status:            truncated"), std::string::npos) << r.out;
        // Pictures have even indexes and sound odd ones, so an odd `keep` ends on a picture. With
        // keep = 5 the last chunk is 4, a "00dc", and the offset reported is where chunk 5 used to
        // start, which is now the end of the file.
        const std::string where = keep == 0 ? "no chunk after the header; the file ends at byte 316"
                                            : "ends after chunk " + std::to_string(keep - 1) + " (\"" +
                                                  (keep % 2 ? "00dc" : "01wb") + "\") at byte " +
                                                  std::to_string(chunks[keep]);
        EXPECT_NE(r.err.find(where), std::string::npos) << r.err;
        if (keep % 2) {
            EXPECT_NE(r.err.find("has no sound chunk"), std::string::npos) << r.err;
        }
    }
    // The uncut movie must pass, or the failures above could come from the movie itself and not
    // from the cuts.
    ToolRun whole = runTool("amvinfo", q(good));
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_NE(whole.out.find("status:            intact"), std::string::npos);
}

TEST(AmvinfoDamage, EmptyPictureChunksAreReportedNotExtracted) {
    const std::string y4m = fixtures::scratch("empty_src.y4m"), good = fixtures::scratch("empty_good.amv");
    ASSERT_TRUE(fixtures::writeY4m(y4m, 96, 64, 4, "420jpeg", "4:1"));
    ASSERT_EQ(runTool("amvpack", q(y4m) + " " + q(good)).status, 0);
    const std::string bytes = slurp(good);
    const std::vector<size_t> chunks = chunkOffsets(bytes);
    // Four pictures at 4 per second give one second and eight chunks. Picture n is chunk 2 * (n -
    // 1), so pictures 2 and 4 are chunks 2 and 6. The explicit length of 8 below is needed because
    // the literal contains zero bytes, at which a plain conversion to string would stop.
    ASSERT_EQ(chunks.size(), 8u);
    // Pictures 2 and 4 become empty 8-byte chunks; their sound stays.
    std::string damaged = bytes.substr(0, chunks[2]) + std::string("00dc\0\0\0\0", 8) + bytes.substr(chunks[3], chunks[6] - chunks[3]) +
                          std::string("00dc\0\0\0\0", 8) + bytes.substr(chunks[7]);
    const std::string path = fixtures::scratch("empty_pictures.amv"), dir = freshFolder("empty_extract");
    ASSERT_TRUE(fixtures::writeText(path, damaged));
    ToolRun r = runTool("amvinfo", "--extract " + q(dir) + " " + q(path));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("not extracted: 2 empty or undecodable picture(s): 2, 4"), std::string::npos) << r.err;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // The order in which a folder is listed is unspecified, so the names are sorted before they
    // are compared.
    std::sort(names.begin(), names.end());
    // The pictures that are left keep their own numbers: the third is still picture_00003, with a
    // gap where the second was.
    EXPECT_EQ(names, (std::vector<std::string>{"picture_00001.bmp", "picture_00003.bmp", "sound.wav"}));
    amvtools::Sound sound;
    std::string error;
    ASSERT_TRUE(amvtools::readWav(dir + "/sound.wav", sound, error)) << error;
    // One second at 22050 Hz. Dropping the sound that belongs to the empty pictures would make
    // this smaller.
    EXPECT_EQ(sound.samples.size(), 22050u);  // all four sound chunks
}

// Some systems let a folder be opened like a file and fail only on reading, which could pass for
// an empty movie. The message has to name the real cause, even with a name ending in .amv.
TEST(AmvinfoDamage, AFolderIsNotAShortFile) {
    const std::string dir = freshFolder("a_folder.amv");
    ToolRun r = runTool("amvinfo", q(dir));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("is a folder"), std::string::npos) << r.err;
}
