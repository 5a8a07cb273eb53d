/*
 * Filters text byte by byte into a form that a terminal shows without obeying it. Printable ASCII
 * and well-formed UTF-8 sequences outside the C1 range are copied, and line breaks and tabs follow
 * the LineBreaks mode. Everything else becomes one kNotShown per control, per C1 pair or per stray
 * byte. ShownSequenceLength checks one multi-byte sequence for ShownText's loop.
 */
#include "terminal_text.h"

#include <cstdint>

namespace {

// The length of the well-formed UTF-8 sequence at `at` that is not a C1 control, or 0.
std::size_t ShownSequenceLength(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07u;
    }
    // A continuation byte (0x80 to 0xBF) or a byte from 0xF8 up as lead, or a sequence cut off by
    // the end, gives 0.
    if (length == 0 || at + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (next & 0x3Fu);
    }
    // This is the smallest code point each length may encode, which rejects overlong forms: C0 80
    // decodes to 0, below 0x80, and is refused.
    static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool shown = code >= kSmallest[length] && code <= 0x10FFFF &&
                       !(code >= 0xD800 && code <= 0xDFFF) && !(code >= 0x80 && code <= 0x9F);
    return shown ? length : 0;
}

} // namespace

std::string ShownText(std::string_view text, LineBreaks breaks) {
    std::string safe;
    // A few spare bytes are reserved because the CrLf mode turns each LF into two bytes.
    safe.reserve(text.size() + 8);
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead >= 0x20 && lead < 0x7f) {
            safe += static_cast<char>(lead);
            ++i;
        } else if (lead < 0x80) {
            // A CR is dropped only when an LF follows it; a lone CR becomes kNotShown.
            const bool lines = breaks != LineBreaks::Shown;
            if (lines && lead == '\n')
                safe += breaks == LineBreaks::CrLf ? "\r\n" : "\n";
            else if (lines && lead == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                // the line feed after it writes the line break
            } else if (lines && lead == '\t')
                safe += '\t';
            else
                safe += kNotShown;
            ++i;
        } else if (const std::size_t length = ShownSequenceLength(text, i); length != 0) {
            safe.append(text.substr(i, length));
            i += length;
        } else {
            // A C1 control is shown once; a stray byte is shown alone, and the reading
            // resynchronises on the next one.
            const bool c1 = lead == 0xC2 && i + 1 < text.size() &&
                            static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                            static_cast<unsigned char>(text[i + 1]) <= 0x9F;
            safe += kNotShown;
            i += c1 ? 2 : 1;
        }
    }
    return safe;
}
