// Names that others wrote reach the terminal and JSON intact and harmless:
// control bytes escaped, long names whole, bytes that are not CP932 kept.
#include <gtest/gtest.h>

#include "tests/cli/cli_support.h"

namespace {

const std::string kLongName = "Left" + std::string(596, 'x'); // 600 bytes

// A layer whose name sets the window title, and maps whose names clear the
// screen, ring the bell, forge a report line, run long, or are not CP932.
std::string hostileFile() {
    std::vector<std::string> chunks = {layrChunk(1, "Body\x1b]0;owned\x07"),
                                       pntsChunk({{-1, 0, 0}, {1, 0, 0}})};
    for (const std::string &name :
         {std::string("Left\x1b[2J\x07"
                      "Arm"),
          std::string("Left\r\nwrote evil.lwo"), kLongName, std::string("Left\xFF")})
        chunks.push_back(vmapChunk("WGHT", 1, name, {{0, {0.5f}}}));
    return form(chunks);
}

// No byte that moves the cursor, clears or rings: only printable text and
// the line ends the program itself writes.
void expectNoControlBytes(const std::string &text) {
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        EXPECT_TRUE(c == '\n' || (c >= 0x20 && c != 0x7F)) << "byte " << int(c) << " at " << i;
    }
}

bool hasLineStarting(const std::string &text, const std::string &start) {
    for (const std::string &line : linesOf(text))
        if (line.rfind(start, 0) == 0) return true;
    return false;
}

TEST(SorvexNames, ControlBytesAreShownEscapedInMapsAndTheReport) {
    RunFolder folder(hostileFile());
    ProgramRun maps = runProgram({"maps", "object.lwo"}, folder.dir.path());
    ProgramRun run = folder.run({"--dry-run"});
    ASSERT_EQ(maps.status, 0) << maps.err;
    ASSERT_EQ(run.status, 0) << run.err;
    for (const ProgramRun *output : {&maps, &run}) {
        expectNoControlBytes(output->out);
        EXPECT_NE(output->out.find("Left\\x1b[2J\\x07Arm"), std::string::npos) << output->out;
        EXPECT_NE(output->out.find("Left\\x0d\\x0awrote evil.lwo"), std::string::npos) << output->out;
        EXPECT_NE(output->out.find("\"Body\\x1b]0;owned\\x07\""), std::string::npos) << output->out;
        EXPECT_FALSE(hasLineStarting(output->out, "wrote evil")) << output->out;
    }
    EXPECT_NE(run.out.find("  on  Left\\x1b[2J\\x07Arm -> Right\\x1b[2J\\x07Arm: 1 moved, 0 copied, 0 left, "
                           "0 replaced (new map)\n"),
              std::string::npos)
        << run.out;
}

TEST(SorvexNames, ALongNamePrintsWhole) {
    RunFolder folder(hostileFile());
    ProgramRun maps = runProgram({"maps", "object.lwo"}, folder.dir.path());
    ProgramRun run = folder.run({"--dry-run"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(maps.out.find("  " + kLongName + "\n"), std::string::npos) << maps.out;
    std::string target = "Right" + kLongName.substr(4);
    EXPECT_NE(run.out.find("  on  " + kLongName + " -> " + target +
                           ": 1 moved, 0 copied, 0 left, 0 replaced (new map)\n"),
              std::string::npos)
        << run.out;
}

// JSON escapes control characters as JSON does, and a name that is not
// CP932 carries its bytes beside its shown form.
TEST(SorvexNames, JsonKeepsTheBytesOfNamesThatAreNotCp932) {
    RunFolder folder(hostileFile());
    ProgramRun maps = runProgram({"maps", "object.lwo", "--json"}, folder.dir.path());
    ProgramRun run = folder.run({"--dry-run", "--json"});
    ASSERT_EQ(maps.status, 0) << maps.err;
    ASSERT_EQ(run.status, 0) << run.err;
    expectNoControlBytes(maps.out);
    expectNoControlBytes(run.out);
    EXPECT_NE(maps.out.find("\"name\":\"Left\\u001b[2J\\u0007Arm\""), std::string::npos) << maps.out;
    EXPECT_NE(maps.out.find("\"name\":\"Left\\\\xFF\",\"nameBytes\":\"4c656674ff\""), std::string::npos)
        << maps.out;
    EXPECT_NE(
        run.out.find("\"source\":\"Left\\\\xFF\",\"sourceBytes\":\"4c656674ff\",\"target\":\"Right\\\\xFF\","
                     "\"targetBytes\":\"5269676874ff\""),
        std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\"source\":\"" + kLongName + "\""), std::string::npos);
    // Only that name carries its bytes.
    EXPECT_EQ(run.out.find("\"sourceBytes\""), run.out.rfind("\"sourceBytes\"")) << run.out;
}

} // namespace
