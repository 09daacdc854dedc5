// The forms an instance file arrives in besides plain text: with a UTF-8 byte-order mark from a
// Windows editor, or gzip-compressed as TSPLIB distributes its files.

#include <wx/mstream.h>
#include <wx/zstream.h>

#include <string>

#include "gtest/gtest.h"
#include "problem/Tsplib.h"
#include "tests/problem/Fixtures.h"

namespace {

using problem::Instance;
using problem::TsplibError;
using namespace problem_test;

// Packs the text as one complete gzip member, so that results can be joined end to end into a file
// of several members.
std::string Gzipped(const std::string& text) {
    wxMemoryOutputStream packed;
    {
        // The inner scope matters: the stream writes its last compressed data and the gzip trailer
        // when it is destroyed. Taking the length before that would give a member cut short.
        wxZlibOutputStream packing(packed, -1, wxZLIB_GZIP);
        packing.Write(text.data(), text.size());
    }
    // CopyTo fills a buffer that must already have its full size. The string keeps zero bytes,
    // which packed data may contain, because its length is held apart from its content.
    std::string bytes(packed.GetLength(), '\0');
    packed.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

// Join this to other text with +, as the tests do. Within one literal, a hex digit right after
// \xBF would be read as part of the escape.
const std::string kByteOrderMark = "\xEF\xBB\xBF";

// Expects text whose lines end in a bare \n: with "\r\n", "a\nb\n" becomes "a\r\nb\r\n". Text that
// already had \r\n would end up with \r\r\n.
std::string Replaced(std::string text, const std::string& lineEnd) {
    std::string out;
    for (const char c : text) out += c == '\n' ? lineEnd : std::string(1, c);
    return out;
}

// Two gzip members, one after the other, as `cat a.gz b.gz` makes them: gzip and zcat read the
// whole text.
std::string GzippedInTwo(const std::string& text) {
    // The cut falls at a byte count and may split a line, so a reader must join the unpacked
    // members before it looks for line ends.
    const std::size_t half = text.size() / 2;
    return Gzipped(text.substr(0, half)) + Gzipped(text.substr(half));
}

// Each form is written to disk and read back, then compared with the same text parsed from memory.
// The first two nodes get coordinates of their own, the other 46 the fixture's.
TEST(FileForms, InstancesAndToursReadTheSameInEveryForm) {
    const std::string instance = CoordinateInstance("EUC_2D", {"0 0", "3 4"});
    const Instance plain = problem::ParseInstance(instance, "plain.tsp");
    const struct {
        const char* what;
        std::string instanceBytes, tourBytes;
    } forms[] = {
        {"byte-order mark", kByteOrderMark + instance, kByteOrderMark + IdentityTour()},
        {"gzip", Gzipped(instance), Gzipped(IdentityTour())},
        {"gzip of a byte-order mark", Gzipped(kByteOrderMark + instance),
         Gzipped(kByteOrderMark + IdentityTour())},
        {"gzip in two members", GzippedInTwo(instance), GzippedInTwo(IdentityTour())},
        {"gzip in three members, one empty",
         Gzipped(instance.substr(0, 10)) + Gzipped("") + Gzipped(instance.substr(10)),
         Gzipped("") + Gzipped(IdentityTour())},
        {"CR LF line ends", Replaced(instance, "\r\n"), Replaced(IdentityTour(), "\r\n")},
        {"CR line ends", Replaced(instance, "\r"), Replaced(IdentityTour(), "\r")},
        {"gzip of CR line ends", Gzipped(Replaced(instance, "\r")),
         Gzipped(Replaced(IdentityTour(), "\r"))},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.what);
        // Both files are removed at the end of each round, so the next form can use the same
        // names.
        const TempFile file("form.tsp", form.instanceBytes);
        const Instance read = problem::ReadInstance(file.path());
        // NAME is the first keyword in the file, so a byte-order mark left in place would stand
        // directly before it.
        EXPECT_EQ(read.name, "sample");
        EXPECT_EQ(read.distances, plain.distances);
        const TempFile tour("form.tour", form.tourBytes);
        EXPECT_EQ(problem::ReadTour(tour.path()), problem::ParseTour(IdentityTour(), "t"));
    }
}

// The run keeps the text it parsed and compares the bytes on disk with other hosts' copies.
TEST(FileForms, AnInstanceFileGivesItsBytesAndItsText) {
    const std::string instance = CoordinateInstance("ATT");
    const TempFile packed("packed.tsp.gz", Gzipped(instance));
    const problem::InstanceFile file = problem::ReadInstanceFile(packed.path());
    EXPECT_EQ(file.text, instance);
    // Packs the text a second time, which relies on Gzipped giving the same bytes for the same
    // text.
    EXPECT_EQ(file.bytes, Gzipped(instance));
    EXPECT_EQ(problem::ReadInstanceText(packed.path()), instance);
    const TempFile plain("plain.tsp", instance);
    // For an uncompressed file without a mark, bytes and text are the same.
    EXPECT_EQ(problem::ReadInstanceFile(plain.path()).bytes, instance);
    EXPECT_EQ(problem::ReadInstanceFile(plain.path()).text, instance);
}

// Three of the four cases hold a whole first member, and so the full instance text. They are
// refused all the same: whatever follows a member must itself be a whole member, and even a single
// zero byte is too much.
TEST(FileForms, ADamagedCompressedFileSaysSo) {
    const std::string packed = Gzipped(CoordinateInstance("ATT"));
    const struct {
        const char* what;
        std::string bytes;
    } damaged[] = {
        {"cut in half", packed.substr(0, packed.size() / 2)},
        {"cut in the second member", packed + packed.substr(0, packed.size() / 2)},
        {"bytes after the last member", packed + "garbage"},
        {"one byte after the last member", packed + std::string(1, '\0')},
    };
    for (const auto& d : damaged) {
        const TempFile cut("cut.tsp.gz", d.bytes);
        try {
            problem::ReadInstance(cut.path());
            ADD_FAILURE() << d.what << ": accepted";
        } catch (const TsplibError& error) {
            // The line is 0 because the damage concerns the packed file and not a line of its
            // text.
            EXPECT_EQ(std::string(error.what()),
                      cut.path() +
                          ":0: the file is gzip-compressed, but cannot be unpacked: it is cut "
                          "short or damaged")
                << d.what;
        }
    }
}

// A line is counted once however it ends, so that an error names the line an editor shows.
TEST(FileForms, ErrorsNameTheLineWhateverEndsIt) {
    const std::string bad = "NAME : x\nTYPE : TSP\nDIMENSION : 4\n";
    for (const std::string lineEnd : {"\n", "\r", "\r\n"}) {
        try {
            problem::ParseInstance(Replaced(bad, lineEnd), "f.tsp");
            ADD_FAILURE() << "accepted";
        } catch (const TsplibError& error) {
            EXPECT_EQ(error.line(), 3) << error.what();
        }
    }
}

}  // namespace
