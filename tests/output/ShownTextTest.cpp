/*
 * Checks that text made of arbitrary bytes is shown without harm to the terminal or the reader,
 * and that such bytes come back unchanged from wxString. Showing keeps printable UTF-8 and tabs
 * and writes each other byte as \x and two capital hex digits, for a whole string or line by line
 * through a stream. One table serves both halves: its inputs and expected outputs test the
 * showing, and its inputs are used again for the round trip. KeepBytesThroughWx changes wx for the
 * whole process and nothing here undoes it.
 */
#include <gtest/gtest.h>
#include <wx/log.h>

#include <sstream>
#include <string>
#include <vector>

#include "output/ShownText.h"

using coordinator::BytesFromWx;
using coordinator::KeepBytesThroughWx;
using coordinator::ShownStream;
using coordinator::ShownText;
using coordinator::WxFromBytes;

namespace {

// bytes is a std::string because one case holds a NUL, which needs an explicit length.
struct Case {
    const char* what;
    std::string bytes;
    std::string shown;
};

// Some literals are split because a hex escape takes every hex digit after it: \xB6 followed by 48
// would be read as one number. A bad sequence is escaped byte by byte, and what follows is judged
// afresh: in E2 98 x, the x stays.
const std::vector<Case> kCases = {
    {"ASCII", "att48 run/1", "att48 run/1"},
    {"UTF-8 letters",
     "gr\xC3\xB6"
     "48 o \xC3\xA4 \xE2\x98\x83",
     "gr\xC3\xB6"
     "48 o \xC3\xA4 \xE2\x98\x83"},
    {"four-byte UTF-8", "\xF0\x9F\x9A\x80", "\xF0\x9F\x9A\x80"},
    {"a tab", "a\tb", "a\tb"},
    {"a backslash", "C:\\x41", "C:\\x41"},
    {"Latin-1", "gr\xE9", "gr\\xE9"},
    {"Latin-1 before ASCII", "\xE9t\xE9", "\\xE9t\\xE9"},
    {"ESC and its sequence", "\x1B[31mred", "\\x1B[31mred"},
    {"line ends", "a\nb\rc", "a\\x0Ab\\x0Dc"},
    {"NUL", std::string("a\0b", 3), "a\\x00b"},
    {"DEL", "a\x7F", "a\\x7F"},
    {"C1 control", "a\xC2\x85", "a\\xC2\\x85"},
    {"C1 CSI",
     "\xC2\x9B"
     "2J",
     "\\xC2\\x9B"
     "2J"},
    {"a lone C1 byte", "\x9B", "\\x9B"},
    {"noncharacter U+FFFE", "\xEF\xBF\xBE", "\\xEF\\xBF\\xBE"},
    {"noncharacter U+FFFF", "\xEF\xBF\xBF", "\\xEF\\xBF\\xBF"},
    {"overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
    {"overlong three bytes", "\xE0\x80\xAF", "\\xE0\\x80\\xAF"},
    {"surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
    {"past U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
    {"cut short at the end", "a\xE2\x98", "a\\xE2\\x98"},
    {"cut short by ASCII", "\xE2\x98x", "\\xE2\\x98x"},
    {"stray continuation", "\x80\xBF", "\\x80\\xBF"},
    {"never a lead byte", "\xF5\xFF", "\\xF5\\xFF"},
};

}  // namespace

TEST(ShownText, EscapesWhatIsNotPrintableUtf8) {
    for (const Case& c : kCases) EXPECT_EQ(ShownText(c.bytes), c.shown) << c.what;
}

TEST(ShownText, ShowingTwiceIsShowingOnce) {
    // This holds because a backslash is not escaped itself: \xE9, once written out, is four plain
    // ASCII characters. The price is that shown text cannot be turned back into bytes for certain.
    for (const Case& c : kCases) EXPECT_EQ(ShownText(c.shown), c.shown) << c.what;
}

TEST(ShownText, EveryByteAloneIsShownOrEscaped) {
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        // From 0x80 up no byte is valid UTF-8 alone, so the tab is the only plain one outside
        // printable ASCII. Byte 233 gives 14 and 9, hence \xE9.
        const bool plain = (b >= 0x20 && b < 0x7F) || b == '\t';
        EXPECT_EQ(ShownText(byte), plain ? byte
                                         : "\\x" + std::string(1, "0123456789ABCDEF"[b >> 4]) +
                                               "0123456789ABCDEF"[b & 15])
            << b;
    }
}

TEST(ShownStream, ShowsEachLineWhole) {
    std::ostringstream beneath;
    {
        // The inner scope destroys the stream before the result is read: "cut" has no line end,
        // and must come out all the same. A newline ends a line here, where ShownText would escape
        // it.
        ShownStream shown(beneath);
        shown << "run gr\xE9"
              << "/x\n"
              << "\x1B[2J" << std::endl;
        shown << "cut";
    }
    EXPECT_EQ(beneath.str(), "run gr\\xE9/x\n\\x1B[2J\ncut");
}

// Every byte string survives a trip through wxString, whatever the locale of the test.
TEST(WxBytes, RoundTripsAnyBytes) {
    std::vector<std::string> texts;
    for (const Case& c : kCases) texts.push_back(c.bytes);
    // Valid UTF-8 of the private-use characters wx stands invalid bytes for: still themselves.
    texts.push_back("\xEF\x9F\xA9 \xEF\x9E\x80");
    // Starts at 1, as NUL is left out below; x and y put each byte in the middle of a text.
    for (int b = 1; b < 256; ++b) texts.push_back("x" + std::string(1, static_cast<char>(b)) + "y");
    for (const std::string& bytes : texts) {
        if (bytes.find('\0') != std::string::npos) continue;  // never in a path or an argument
        EXPECT_EQ(BytesFromWx(WxFromBytes(bytes)), bytes) << ShownText(bytes);
    }
}

// After KeepBytesThroughWx, wx's own conversions keep the bytes too: a host name formatted into
// a warning comes out as the very bytes, for the console to show.
TEST(WxBytes, KeptThroughFormattingAndLogging) {
    KeepBytesThroughWx();
    for (const std::string name : {"h\xE9te", "gr\xC3\xB6\xC3\x9F", "\x1B]0;x\x07", "\xFF\xFE"}) {
        // The name goes in and comes out by wx's default conversions, without WxFromBytes or
        // BytesFromWx, so only the call above can keep the bytes.
        const wxString formatted = wxString::Format("host %s: gone", name);
        EXPECT_EQ(formatted.ToStdString(), "host " + name + ": gone") << ShownText(name);
        EXPECT_EQ(wxString(name).ToStdString(), name) << ShownText(name);
    }
}
