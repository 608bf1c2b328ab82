// Reading the files people name: only regular files, within a size, with
// every line and cell within bounds, and input quoted only as a short,
// harmless excerpt.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

#include "encoding/regular_file.h"
#include "encoding/text_bounds.h"
#include "encoding/visible_text.h"

namespace {

// The SameFile test spells this prefix out by hand in one of its paths, so the two must change
// together.
std::string Scratch(const std::string& name) { return ::testing::TempDir() + "file_reading_" + name; }

// The stream is a temporary that closes at the end of its statement, so the bytes are in the file
// before the path is returned. An existing file of that name is replaced.
std::string Written(const std::string& name, const std::string& text) {
    const std::string path = Scratch(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

TEST(ReadRegularFile, RefusesWhatIsNotARegularFileWithoutReadingOrWaiting) {
    const std::string fifo = Scratch("fifo");
    // A FIFO left by an earlier run would make mkfifo fail, as it does not replace an existing
    // name.
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path, message;
    };
    const Case cases[] = {
        {"/dev/zero", "/dev/zero: cannot read it as the scenario file: it is a character device"},
        {fifo, "it is a pipe (FIFO)"},  // no writer: a blocking open would wait for ever
        {::testing::TempDir(), "it is a folder"},
        {Scratch("missing"), "cannot open the scenario file (No such file or directory)"},
    };
    for (const Case& c : cases) {
        // Starts out filled so that the check for empty bytes shows that a refusal clears the
        // caller's buffer.
        std::string bytes = "left over", error;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(ReadRegularFile(c.path, "scenario file", 1 << 20, &bytes, &error)) << c.path;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.path;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_TRUE(bytes.empty()) << c.path;
    }
    unlink(fifo.c_str());
}

TEST(ReadRegularFile, ReadsUpToItsLimitAndNamesTheLimitPastIt) {
    const std::string path = Written("limit", std::string(1024, 'x'));
    std::string bytes, error;
    // The limit is inclusive: 1024 bytes pass a limit of 1024 and are refused at 1023.
    EXPECT_TRUE(ReadRegularFile(path, "layout file", 1024, &bytes, &error)) << error;
    EXPECT_EQ(bytes.size(), 1024u);
    EXPECT_FALSE(ReadRegularFile(path, "layout file", 1023, &bytes, &error));
    // Sizes are worded in the unit that fits: 1024 bytes reads as 1 KiB, while 1023 stays in
    // bytes.
    EXPECT_EQ(error, path + ": the layout file is 1 KiB, more than the 1023 bytes panelhost reads of one");
    // The successful read above left 1024 bytes here, so the refusal must have emptied them.
    EXPECT_TRUE(bytes.empty());
    // A sparse file takes no disk but would take its size in memory.
    const std::string sparse = Scratch("sparse");
    const int fd = open(sparse.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // Extends the file to 314572800 bytes without writing any data, well past the 64 MiB limit
    // passed below.
    ASSERT_EQ(ftruncate(fd, 300ll << 20), 0);
    close(fd);
    EXPECT_FALSE(ReadRegularFile(sparse, "scenario file", 64 << 20, &bytes, &error));
    EXPECT_EQ(error, sparse + ": the scenario file is 300 MiB, more than the 64 MiB panelhost reads of one");
    unlink(sparse.c_str());
}

// Identity counts, not content: two files both holding "x" are different, and a missing path is
// not the same file even as itself.
TEST(SameFile, KnowsOneFileByAnyPathOrLink) {
    const std::string path = Written("same", "x");
    const std::string link = Scratch("same_link");
    unlink(link.c_str());
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    EXPECT_TRUE(SameFile(path, link));
    EXPECT_TRUE(SameFile(path, ::testing::TempDir() + "/./file_reading_same"));
    EXPECT_FALSE(SameFile(path, Written("other", "x")));
    EXPECT_FALSE(SameFile(path, Scratch("missing")));
    EXPECT_FALSE(SameFile(Scratch("missing"), Scratch("missing")));
    unlink(link.c_str());
}

TEST(CheckTextBounds, NamesTheLineColumnAndLimitQuotingOnlyAnExcerpt) {
    // The 100 is the limit for a line and the 10 the limit for a cell, both in bytes.
    const TextBounds bounds = {1 << 20, 100, 10};
    struct Case {
        std::string text, error;  // empty: within bounds
    };
    // The 101 commas make only empty cells, so the line limit alone is broken. The 5000 z's break
    // both limits, and the cell is the one reported, with its column.
    const Case cases[] = {
        {"time,airspeed\n0,1234567890\n", ""},
        {"a,\"1,2,3,4\"\n", ""},  // commas inside quotes: one cell of 9 bytes with its quotes
        {"time,airspeed\n0,12345678901\n", "x.csv:2: column 2: the cell is 11 bytes long, more than the 10 bytes "
                                            "a cell may hold ('12345678901')"},
        {"a,\"1,2,3,4,5,6\"\n", "x.csv:1: column 2: the cell is 13 bytes"},
        {"0\n" + std::string(101, ','), "x.csv:2: the line is 101 bytes long, more than the 100 bytes a line may hold"},
        {"t\n" + std::string(5000, 'z') + "\n", "x.csv:2: column 1: the cell is 5000 bytes long"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(CheckTextBounds(c.text, "x.csv", bounds, &error), c.error.empty()) << c.text.substr(0, 40);
        // Only the start is compared, so a case may leave out the end of a long message.
        EXPECT_EQ(error.substr(0, c.error.size()), c.error);
        EXPECT_LT(error.size(), 200u) << "quotes more than an excerpt: " << error.substr(0, 300);
    }
    // Without cells (layouts) only the line counts.
    std::string error;
    // A cell limit of 0 turns the cell check off: the run of 80 p's would break a limit of 10,
    // while the whole line is 90 bytes and fits in 100.
    EXPECT_TRUE(CheckTextBounds("gauge " + std::string(80, 'p') + " 0 0\n", "a.layout", {1 << 20, 100, 0}, &error));
}

// Tabs and newlines pass through VisibleText unchanged, but Excerpt turns a newline into a space
// so that a quote stays on one line.
TEST(VisibleText, ShowsControlAndNonUtf8BytesAndNeverCutsAtANul) {
    EXPECT_EQ(VisibleText(std::string("a\0b", 3)), "a\\x00b");
    EXPECT_EQ(VisibleText("\x1B[31mred\tand\nnext"), "\\x1B[31mred\tand\nnext");
    // The literals are split before 0.1 because a hex escape takes in every hex digit that
    // follows, and would swallow the 0.
    EXPECT_EQ(VisibleText("caf\xE9 137.5\xC2\xB1" "0.1"), "caf\\xE9 137.5\xC2\xB1" "0.1");  // Latin-1 é; UTF-8 ±
    EXPECT_EQ(VisibleText("\xED\xA0\x80\xC0\xAF"), "\\xED\\xA0\\x80\\xC0\\xAF");  // a surrogate, an overlong '/'
    // The limit of 8 counts the quoted text only; the three dots come on top of it.
    EXPECT_EQ(Excerpt(std::string(100, 'x'), 8), "xxxxxxxx...");
    EXPECT_EQ(Excerpt("one\ntwo", 40), "one two");
}

TEST(ShortMessage, QuotesLongInputAsAnExcerptAndKeepsTheRest) {
    const std::string cell(5000, '9');
    EXPECT_EQ(ShortMessage("x.csv:2: column 2 ('airspeed'): '" + cell + "' is not a number"),
              "x.csv:2: column 2 ('airspeed'): '" + std::string(40, '9') + "...' is not a number");
    // The quotes around kt pair up, which leaves the apostrophe in mach's without a partner, so
    // nothing after it is shortened.
    EXPECT_EQ(ShortMessage("the unit 'kt' is not mach's"), "the unit 'kt' is not mach's");  // an open quote stays
    const std::string unquoted = ShortMessage("a " + cell + " b", 120, 1000);
    // The input is 5004 bytes with no quotes to shorten, so the cap of 1000 applies instead. The
    // extra 10 leaves room for a mark at the cut, and the checks below show that both ends
    // survive.
    EXPECT_LE(unquoted.size(), 1010u);
    EXPECT_EQ(unquoted.substr(0, 2), "a ");
    EXPECT_EQ(unquoted.substr(unquoted.size() - 2), " b");
}

}  // namespace
