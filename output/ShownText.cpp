/*
 * Turns arbitrary bytes into text fit to show, and carries bytes through wx strings and back.
 * ShownText walks its input one UTF-8 sequence at a time, copying what is valid and showable and
 * escaping the rest byte by byte. The stream buffer collects characters until a line end or a
 * flush, and puts them through ShownText before they reach the stream beneath. The wx functions
 * share one converter, so that both directions use the same mapping.
 */
#include "output/ShownText.h"

#include <wx/strconv.h>

#include <algorithm>

namespace coordinator {

namespace {

// The length of the valid UTF-8 sequence at the start of bytes and its code point; 0 when the
// first byte starts none (a stray continuation byte, an overlong form, a surrogate, past
// U+10FFFF, cut short).
std::size_t Utf8Sequence(std::string_view bytes, char32_t& code) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1Fu, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0Fu, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07u, least = 0x10000;
    } else {
        return 0;
    }
    // A lone 0xE9 asks for three bytes and stops here with code already set, so callers must look
    // at the length before they use code.
    if (bytes.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0u) != 0x80u) return 0;
        code = (code << 6) | (byte(i) & 0x3Fu);
    }
    // least catches the overlong forms the lead byte lets through: E0 80 80 decodes to 0, below
    // 0x800.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

bool Shows(char32_t code) {
    if (code == '\t') return true;
    if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) return false;
    return code != 0xFFFE && code != 0xFFFF;
}

void AppendEscaped(std::string& out, unsigned char byte) {
    constexpr char kHex[] = "0123456789ABCDEF";
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

wxMBConv& Lossless() {
    static wxMBConvUTF8 conversion(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA);
    return conversion;
}

}  // namespace

std::string ShownText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        char32_t code = 0;
        const std::size_t length = Utf8Sequence(bytes, code);
        if (length > 0 && Shows(code)) {
            out.append(bytes.substr(0, length));
        } else {
            // An invalid byte is escaped alone and decoding resumes at the next one; a valid
            // character that must not show is escaped whole, so C2 85 becomes \xC2\x85.
            for (std::size_t i = 0; i < std::max<std::size_t>(length, 1); ++i)
                AppendEscaped(out, static_cast<unsigned char>(bytes[i]));
        }
        bytes.remove_prefix(std::max<std::size_t>(length, 1));
    }
    return out;
}

ShownStream::Buffer::int_type ShownStream::Buffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (traits_type::to_char_type(c) != '\n') {
        line_ += traits_type::to_char_type(c);
        return c;
    }
    // The line end is written apart, since ShownText would turn it into \x0A.
    beneath_ << ShownText(line_) << '\n';
    line_.clear();
    return beneath_ ? c : traits_type::eof();
}

// A flush passes on what has come so far, a line cut in two is shown in two pieces, each whole.
int ShownStream::Buffer::sync() {
    if (!line_.empty()) beneath_ << ShownText(line_);
    line_.clear();
    beneath_.flush();
    return beneath_ ? 0 : -1;
}

void KeepBytesThroughWx() { wxConvLibcPtr = &Lossless(); }

wxString WxFromBytes(const std::string& bytes) {
    return wxString(bytes.data(), Lossless(), bytes.size());
}

std::string BytesFromWx(const wxString& text) {
    // The buffer's own length is used below, so that a zero byte does not end the text early.
    const wxScopedCharBuffer bytes = text.mb_str(Lossless());
    return std::string(bytes.data(), bytes.length());
}

}  // namespace coordinator
