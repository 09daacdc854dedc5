#pragma once

#include <wx/string.h>

#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace coordinator {

// Text from outside the program (a path, an instance's NAME or COMMENT, a host name) as it is
// shown on the console, in JSON and in SVG: valid UTF-8 without control characters. Each byte
// that is not part of a valid UTF-8 sequence, and each byte of a control character (C0 but the
// tab, DEL, C1) or of the noncharacters U+FFFE and U+FFFF, which XML refuses, is written \xHH with
// two upper-case hex digits ("gr\xE9" for Latin-1 "gré"). A backslash stands for itself, so
// that text already shown passes through unchanged: showing twice is showing once.
std::string ShownText(std::string_view bytes);

// An ostream that shows each line it is given (ShownText) on the stream beneath, a whole line at a
// time: for code that prints to a stream it is handed, such as the replay command.
class ShownStream : public std::ostream {
public:
    explicit ShownStream(std::ostream& beneath) : std::ostream(&buffer_), buffer_(beneath) {}
    ShownStream(const ShownStream&) = delete;
    ShownStream& operator=(const ShownStream&) = delete;
    ~ShownStream() override { buffer_.pubsync(); }

private:
    class Buffer : public std::streambuf {
    public:
        explicit Buffer(std::ostream& beneath) : beneath_(beneath) {}

    protected:
        int_type overflow(int_type c) override;
        int sync() override;

    private:
        std::ostream& beneath_;
        std::string line_;  // since the last line end
    };
    Buffer buffer_;
};

// wx holds text as wide characters and, by default, converts char text through the C library's
// locale: under LC_ALL=C every byte above 127 is lost, and elsewhere every byte sequence that is
// not valid in the locale's encoding. After this call, wx reads char text as UTF-8 and keeps each
// invalid byte as a private-use character that converts back to that byte, so a path or a host
// name passes through wxString, wxLog and wxCmdLineParser byte for byte. Called first thing in
// each program; calling it again changes nothing.
void KeepBytesThroughWx();

// The same conversion, explicitly, for code that must not depend on the program having called
// KeepBytesThroughWx (the option parser under test, for one).
wxString WxFromBytes(const std::string& bytes);
std::string BytesFromWx(const wxString& text);

}  // namespace coordinator
