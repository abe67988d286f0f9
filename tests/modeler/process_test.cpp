// Child processes: started with their streams where they were asked to go,
// waited for, and what they printed captured in full.
#include <gtest/gtest.h>

#include "modeler/process/process.h"
#include "tests/support/fixtures.h"

namespace {

TEST(ChildProcesses, AProgramThatCannotStartSaysWhy) {
    TempDir dir;
    // A program that cannot be started gives status -1 and a how that says so, rather than a
    // status from the program.
    ProgramRun run = runCaptured(dir.file("no-such-program"), {});
    EXPECT_EQ(run.status, -1);
    EXPECT_NE(run.how.find("cannot be started"), std::string::npos) << run.how;
    ChildProcess child;
    std::string reason;
    // startChild reports the same failure by returning false, with a reason that names the
    // program.
    EXPECT_FALSE(startChild(dir.file("no-such-program"), {}, child, reason));
    EXPECT_NE(reason.find("no-such-program: cannot be started"), std::string::npos) << reason;
}

#ifndef _WIN32
// Past what a pipe holds, on both streams by turns: a reader that waited on
// one stream alone would wait for ever.
TEST(ChildProcesses, CapturesBothStreamsWhateverTheirSize) {
    // Writes 300000 zero bytes to standard output, 200000 to standard error, 100000 more to
    // standard output, then exits with 3.
    ProgramRun run = runCaptured("sh", {"-c", "head -c 300000 /dev/zero; head -c 200000 /dev/zero >&2; "
                                              "head -c 100000 /dev/zero; exit 3"});
    EXPECT_EQ(run.status, 3) << run.how;
    // Both writes to standard output arrive in order, 400000 bytes in all.
    EXPECT_EQ(run.out, std::string(400000, '\0'));
    EXPECT_EQ(run.err, std::string(200000, '\0'));
}

TEST(ChildProcesses, ArgumentsArriveAsOneWordEachInTheFolderGiven) {
    TempDir dir;
    // The words cover an empty word, a space, single and double quotes, backslashes and non-ASCII
    // bytes.
    std::vector<std::string> words = {"",           "two words",     "'quoted'",
                                      "\"double\"", "back\\slash\\", "\xE7\xBD\xAE"};
    // The "sh" after the script becomes $0, so "$@" holds exactly the words; pwd first prints the
    // folder the child runs in.
    std::vector<std::string> args = {"-c", "pwd; printf '[%s]\\n' \"$@\"", "sh"};
    args.insert(args.end(), words.begin(), words.end());
    ProgramRun run = runCaptured("sh", args, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    // Expected output is the folder's path, then each word in brackets on its own line, so the
    // empty word gives "[]".
    std::string expected = dir.path() + "\n";
    for (const std::string &word : words)
        expected += "[" + word + "]\n";
    EXPECT_EQ(run.out, expected);
}

TEST(ChildProcesses, ASetUpChildWritesItsErrorsToTheFileAndIsWaitedFor) {
    TempDir dir;
    ChildSetup setup;
    setup.errorFile = dir.file("errors.txt");
    ChildProcess child;
    std::string reason;
    ASSERT_TRUE(startChild("sh", {"-c", "echo out; echo oops >&2; exit 4"}, setup, child, reason)) << reason;
    ChildEnd end;
    // With one child the index returned is 0; a normal exit leaves how empty.
    EXPECT_EQ(waitForChild({child}, end), 0u);
    EXPECT_EQ(end.status, 4);
    EXPECT_EQ(end.how, "");
    EXPECT_GT(end.peakMiB, 0);
    // Only standard error goes to the file; the "out" written to standard output is not in it.
    EXPECT_EQ(readFile(setup.errorFile), "oops\n");
}

TEST(ChildProcesses, ManyChildrenAreWaitedForEachOnceWithHowEachEnded) {
    struct Case {
        const char *script;
        std::string end; // status and how
    };
    std::vector<Case> cases = {
        {"sleep 0.2; exit 2", "2 "}, {"exit 1", "1 "}, {"kill -9 $$", "-1 stopped by SIGKILL"}};
    std::vector<ChildProcess> running;
    for (const Case &c : cases) {
        ChildProcess child;
        std::string reason;
        ASSERT_TRUE(startChild("sh", {"-c", c.script}, child, reason)) << reason;
        running.push_back(child);
    }
    // The ended child and its case are erased at the same index, so running and cases stay lined
    // up whatever order the children end in, and each is reported once.
    while (!running.empty()) {
        int status = 0;
        std::string how;
        size_t at = waitForChild(running, status, how);
        ASSERT_LT(at, running.size());
        EXPECT_EQ(std::to_string(status) + " " + how, cases[at].end) << cases[at].script;
        running.erase(running.begin() + long(at));
        cases.erase(cases.begin() + long(at));
    }
}
#endif

} // namespace
