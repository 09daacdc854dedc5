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

std::string Gzipped(const std::string& text) {
    wxMemoryOutputStream packed;
    {
        wxZlibOutputStream packing(packed, -1, wxZLIB_GZIP);
        packing.Write(text.data(), text.size());
    }
    std::string bytes(packed.GetLength(), '\0');
    packed.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

const std::string kByteOrderMark = "\xEF\xBB\xBF";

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
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.what);
        const TempFile file("form.tsp", form.instanceBytes);
        const Instance read = problem::ReadInstance(file.path());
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
    EXPECT_EQ(file.bytes, Gzipped(instance));
    EXPECT_EQ(problem::ReadInstanceText(packed.path()), instance);
    const TempFile plain("plain.tsp", instance);
    EXPECT_EQ(problem::ReadInstanceFile(plain.path()).bytes, instance);
    EXPECT_EQ(problem::ReadInstanceFile(plain.path()).text, instance);
}

TEST(FileForms, ADamagedCompressedFileSaysSo) {
    const std::string packed = Gzipped(CoordinateInstance("ATT"));
    const TempFile cut("cut.tsp.gz", packed.substr(0, packed.size() / 2));
    try {
        problem::ReadInstance(cut.path());
        FAIL() << "accepted";
    } catch (const TsplibError& error) {
        EXPECT_EQ(std::string(error.what()),
                  cut.path() +
                      ":0: the file is gzip-compressed, but cannot be unpacked: it is cut short "
                      "or damaged");
    }
}

}  // namespace
