#include <gtest/gtest.h>
#include <wx/mstream.h>

#include <climits>
#include <string>

#include "exchange/Encoding.h"
#include "tests/exchange/TestPayloads.h"

namespace {

std::string Written(void (*write)(wxOutputStream&)) {
    wxMemoryOutputStream out;
    write(out);
    std::string s(out.GetSize(), '\0');
    if (!s.empty()) out.CopyTo(&s[0], s.size());
    return s;
}

wxArrayInt Ints(std::initializer_list<int> values) {
    wxArrayInt a;
    for (int v : values) a.Add(v);
    return a;
}

}  // namespace

TEST(Encoding, IntegersAreFourBytesLittleEndianTwosComplement) {
    const struct {
        int value;
        const char* bytes;
    } cases[] = {
        {0, "\x00\x00\x00\x00"},       {1, "\x01\x00\x00\x00"},
        {-1, "\xff\xff\xff\xff"},      {0x01020304, "\x04\x03\x02\x01"},
        {INT_MAX, "\xff\xff\xff\x7f"}, {INT_MIN, "\x00\x00\x00\x80"},
        {47, "\x2f\x00\x00\x00"},      {-1000000, "\xc0\xbd\xf0\xff"},
    };
    for (const auto& c : cases) {
        wxMemoryOutputStream out;
        SaveInt(out, c.value);
        std::string bytes(4, '\0');
        ASSERT_EQ(out.GetSize(), 4u);
        out.CopyTo(&bytes[0], 4);
        EXPECT_EQ(bytes, std::string(c.bytes, 4)) << c.value;
        wxMemoryInputStream in(bytes.data(), bytes.size());
        int back = 12345;
        EXPECT_TRUE(LoadInt(in, back));
        EXPECT_EQ(back, c.value);
    }
}

TEST(Encoding, ArraysAreACountThenTheEntries) {
    EXPECT_EQ(Written([](wxOutputStream& out) {
                  SaveArInt(out, Ints({5, -6, 7}));
              }),
              Raw().Int(3).Int(5).Int(-6).Int(7).str());
    EXPECT_EQ(Written([](wxOutputStream& out) {
                  SaveArInt(out, Ints({5, -6, 7}), 1, 1);
              }),
              Raw().Int(1).Int(-6).str());
    EXPECT_EQ(Written([](wxOutputStream& out) {
                  SaveArInt(out, Ints({5, -6, 7}), 1, -1);
              }),
              Raw().Int(2).Int(-6).Int(7).str());
    EXPECT_EQ(Written([](wxOutputStream& out) { SaveArInt(out, wxArrayInt()); }),
              Raw().Int(0).str());

    const std::string bytes = Raw().Int(3).Int(5).Int(-6).Int(7);
    wxMemoryInputStream in(bytes.data(), bytes.size());
    wxArrayInt back = Ints({1});
    EXPECT_TRUE(LoadArInt(in, back));
    EXPECT_EQ(back, Ints({1, 5, -6, 7})) << "entries are appended";
}

TEST(Encoding, ReadersSayWhenTheBytesRanOut) {
    const std::string three = "\x01\x02\x03";
    wxMemoryInputStream shortInt(three.data(), three.size());
    int value = 99;
    EXPECT_FALSE(LoadInt(shortInt, value));
    EXPECT_EQ(value, 99) << "a value not read whole is left as it was";

    wxMemoryInputStream empty(three.data(), 0);
    EXPECT_FALSE(LoadInt(empty, value));

    const std::string cut = Raw().Int(4).Int(10).Int(20);
    wxMemoryInputStream shortArray(cut.data(), cut.size());
    wxArrayInt a;
    EXPECT_FALSE(LoadArInt(shortArray, a));
    EXPECT_EQ(a, Ints({10, 20}));
}

TEST(Encoding, ArrayStorageFollowsTheBytesNotTheCount) {
    const std::string claim = Raw().Int(1000000000).Int(1).Int(2);
    wxMemoryInputStream in(claim.data(), claim.size());
    wxArrayInt a;
    EXPECT_FALSE(LoadArInt(in, a));
    EXPECT_EQ(a.GetCount(), 2u);
    EXPECT_LT(a.capacity(), 1000u);
}
