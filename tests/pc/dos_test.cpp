// DOS file and console services.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "pc/dos.h"
#include "pc/machine.h"
#include "support/machine_fixture.h"

namespace {

// Gives each test a scratch directory that the machine takes as its current one, then drives the
// DOS calls against real files in it. Make puts a file there, and the calls find it by bare name.
// The tests follow a handle from opening to closing, and check that names leading elsewhere, or to
// something other than a regular file, give -1. The process id in the directory's name keeps test
// processes running at the same time apart.
class Dos : public test::MachineTest {
protected:
    Dos() {
        directory = std::filesystem::temp_directory_path() / ("airbrawl-dos-" + std::to_string(::getpid()));
        std::filesystem::create_directories(directory);
        machine().currentDirectory = directory;
    }
    ~Dos() override { std::filesystem::remove_all(directory); }
    // The stream is a temporary, so the bytes are flushed and the file closed before the test goes
    // on. It makes no directories: for "sub/inner.dat" the test has to create "sub" first.
    void Make(const std::string& name, const std::string& bytes) {
        std::ofstream(directory / name, std::ios::binary) << bytes;
    }
    std::filesystem::path directory;
};

TEST_F(Dos, OpensReadsSizesAndClosesAFile) {
    Make("a.dat", "hello");
    int handle = pc::dos::OpenFile("a.dat");
    // DOS gives handles 0 to 4 to the standard devices, so a program's own files start at 5.
    ASSERT_GE(handle, 5);
    EXPECT_EQ(pc::dos::FileSize(handle), 5);
    uint8_t buffer[8] = {};
    // Asking for 8 bytes of a 5 byte file gives the short count 5. It also shows that taking the
    // size left the read position at the start.
    EXPECT_EQ(pc::dos::ReadFile(handle, buffer, 8), 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 5), "hello");
    EXPECT_TRUE(pc::dos::CloseFile(handle));
    EXPECT_FALSE(pc::dos::CloseFile(handle)) << "a closed handle is no handle";
    EXPECT_EQ(pc::dos::FileSize(handle), -1);
}

TEST_F(Dos, AReadOnlyFileOpensForReading) {
    Make("ro.dat", "x");
    // The open may ask for read access alone; asking for write access too would be refused here.
    std::filesystem::permissions(directory / "ro.dat", std::filesystem::perms::owner_read);
    int handle = pc::dos::OpenFile("ro.dat");
    EXPECT_GE(handle, 0);
    pc::dos::CloseFile(handle);
}

TEST_F(Dos, MissingFilesDirectoriesAndPathsDoNotOpen) {
    std::filesystem::create_directories(directory / "sub");
    // This file exists, so its -1 below comes from the path in the name and not from a missing
    // file.
    Make("sub/inner.dat", "x");
    for (const char* name : {"missing.dat", "sub", "sub/inner.dat", "../etc/passwd", "", ".."}) {
        EXPECT_EQ(pc::dos::OpenFile(name), -1) << name;
    }
}

// Opening a FIFO for reading waits for a writer; a data file's open never may.
TEST_F(Dos, SpecialFilesDoNotOpenAndSayWhyAtOnce) {
    ASSERT_EQ(::mkfifo((directory / "fifo.dat").c_str(), 0600), 0);
    // The link's target decides: a link to a device is refused, while the search test below sizes
    // a link to a regular file.
    std::filesystem::create_symlink("/dev/zero", directory / "device.dat");
    Make("plain.dat", "x");
    struct Case {
        const char* name;
        const char* failure;
    } cases[] = {
        {"fifo.dat", "fifo.dat: not a regular file"},
        {"device.dat", "device.dat: not a regular file"},
        {"missing.dat", "missing.dat: No such file or directory"},
        {"../plain.dat", "../plain.dat: not a plain file name"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pc::dos::OpenFile(c.name), -1) << c.name;
        // Each failed open replaces the text, so it is compared before the next case runs.
        EXPECT_EQ(std::string(machine().dos.lastFailure.data()), c.failure);
    }
}

// A directory search sizes a regular file in the current directory, and finds nothing else.
TEST_F(Dos, FindingAFileSizesARegularFileAlone) {
    Make("five.dat", "hello");
    Make("empty.dat", "");
    std::filesystem::create_directories(directory / "sub");
    Make("sub/inner.dat", "x");
    ASSERT_EQ(::mkfifo((directory / "fifo.dat").c_str(), 0600), 0);
    // A relative target is resolved from the link's own directory, so this reaches five.dat
    // whatever directory the test process runs in.
    std::filesystem::create_symlink("five.dat", directory / "link.dat");
    struct Case {
        const char* name;
        // An empty file gives 0, so -1 is left to mean that nothing was found.
        long size;
    } cases[] = {
        {"five.dat", 5}, {"empty.dat", 0}, {"link.dat", 5},       {"missing.dat", -1},
        {"sub", -1},     {"fifo.dat", -1}, {"sub/inner.dat", -1}, {"", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(pc::dos::FindFileSize(c.name), c.size) << c.name;
}

TEST_F(Dos, HandlesRunOutAndComeBack) {
    Make("a.dat", "x");
    std::vector<int> handles;
    // The same file is opened over and over, each open taking a handle of its own, until the table
    // is full and the answer is -1.
    for (int handle; (handle = pc::dos::OpenFile("a.dat")) >= 0;) handles.push_back(handle);
    EXPECT_EQ(handles.size(), 8u);
    pc::dos::CloseFile(handles.back());
    EXPECT_GE(pc::dos::OpenFile("a.dat"), 0);
}

}  // namespace
