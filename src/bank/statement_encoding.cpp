// Telling a bank file's encoding and converting it to text.
#include "bank/statement_reader.h"

#include <array>
#include <cerrno>
#include <iconv.h>

namespace tillwise::bank {

namespace {

constexpr std::array<unsigned char, 3> kBom{0xEF, 0xBB, 0xBF};

bool starts_with_bom(const QByteArray& bytes)
{
    return bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == kBom[0] &&
           static_cast<unsigned char>(bytes[1]) == kBom[1] && static_cast<unsigned char>(bytes[2]) == kBom[2];
}

// Offset of the first byte that breaks UTF-8 (overlong forms, surrogates and
// values past U+10FFFF included), or -1 when the whole text is valid.
qsizetype first_invalid_utf8(const QByteArray& bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        const unsigned char c = data[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra = 0;
        unsigned int min = 0;
        unsigned int value = 0;
        if ((c & 0xE0) == 0xC0) {
            extra = 1, min = 0x80, value = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, min = 0x800, value = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, min = 0x10000, value = c & 0x07;
        } else {
            return i;
        }
        if (i + extra >= size) {
            return i; // cut off at the end of the file
        }
        for (int k = 1; k <= extra; ++k) {
            const unsigned char next = data[i + k];
            if ((next & 0xC0) != 0x80) {
                return i;
            }
            value = (value << 6) | (next & 0x3F);
        }
        if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            return i;
        }
        i += extra + 1;
    }
    return -1;
}

// Counted as the CSV reader counts them: a carriage return alone ends a line too.
int line_of_offset(const QByteArray& bytes, qsizetype offset)
{
    int line = 1;
    for (qsizetype i = 0; i < offset; ++i) {
        if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n'))) {
            ++line;
        }
    }
    return line;
}

const char* iconv_name(Encoding encoding)
{
    switch (encoding) {
    case Encoding::windows_1250:
        return "WINDOWS-1250";
    case Encoding::iso_8859_2:
        return "ISO-8859-2";
    case Encoding::windows_1252:
        return "WINDOWS-1252";
    case Encoding::utf8:
        break;
    }
    return "UTF-8";
}

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// Opening a converter loads glibc's module for the encoding and closing it
// unloads it again; a guess tries three encodings, so each thread keeps its
// converters open until it ends.
class Converters {
public:
    Converters() { cds_.fill(kNoConverter); }
    ~Converters()
    {
        for (const iconv_t cd : cds_) {
            if (cd != kNoConverter) {
                iconv_close(cd);
            }
        }
    }
    Converters(const Converters&) = delete;
    Converters& operator=(const Converters&) = delete;

    iconv_t get(Encoding encoding)
    {
        iconv_t& cd = cds_[static_cast<std::size_t>(encoding)];
        if (cd == kNoConverter) {
            cd = iconv_open("UTF-8", iconv_name(encoding));
            if (cd == kNoConverter) {
                throw std::runtime_error("iconv cannot convert from " + std::string(iconv_name(encoding)));
            }
        }
        iconv(cd, nullptr, nullptr, nullptr, nullptr); // back to the initial state
        return cd;
    }

private:
    std::array<iconv_t, 4> cds_{};
};

// Converts to UTF-8 through glibc's iconv; the offset of the first byte the
// encoding does not have goes to `bad_offset`.
std::optional<QByteArray> convert_legacy(const QByteArray& bytes, Encoding encoding, qsizetype* bad_offset)
{
    thread_local Converters converters;
    const iconv_t cd = converters.get(encoding);
    // One byte of a single-byte encoding becomes at most three of UTF-8.
    QByteArray out(bytes.size() * 3 + 4, Qt::Uninitialized);
    char* in_ptr = const_cast<char*>(bytes.constData());
    std::size_t in_left = static_cast<std::size_t>(bytes.size());
    char* out_ptr = out.data();
    std::size_t out_left = static_cast<std::size_t>(out.size());
    const std::size_t done = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
    const int error = errno;
    if (done == static_cast<std::size_t>(-1)) {
        if (bad_offset != nullptr) {
            *bad_offset = error == EILSEQ || error == EINVAL ? in_ptr - bytes.constData() : 0;
        }
        return std::nullopt;
    }
    out.truncate(out.size() - static_cast<qsizetype>(out_left));
    return out;
}

// How much a decoded text looks like a statement written in the languages
// these encodings serve. The letters of Serbian and Croatian weigh most: they
// are what 1250 and 8859-2 exist for, and they sit where the western code page
// has letters too (č is è there).
int letter_score(const QString& text)
{
    static const QString kCentral = QStringLiteral("čćđšžČĆĐŠŽ");
    static const QString kWestern = QStringLiteral("ñÑ¿¡àìòùÀÌÒÙçÇ");
    int score = 0;
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            continue;
        }
        if (c.unicode() >= 0x80 && c.unicode() <= 0x9F) {
            score -= 4; // a control character: not text in any language
        } else if (kCentral.contains(c)) {
            score += 2;
        } else if (kWestern.contains(c)) {
            score += 1;
        } else if (!c.isLetter() && c != QChar(0x20AC) && c != QChar(0xA0) && c != QChar(0xB0)) {
            score -= 1; // ©, ¹, ¾ and the like inside words
        }
    }
    return score;
}

} // namespace

Encoding guess_encoding(const QByteArray& bytes)
{
    if (starts_with_bom(bytes) || first_invalid_utf8(bytes) < 0) {
        return Encoding::utf8;
    }
    // Each byte of a single-byte code page is one character whatever stands
    // around it, so the text's score is the sum over the bytes it holds: each
    // byte is converted once, not the whole file once per code page. A code
    // page lacking one of the bytes cannot be the file's.
    std::array<qsizetype, 128> counts{};
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            ++counts[byte - 0x80];
        }
    }
    Encoding best = Encoding::windows_1250;
    long long best_score = 0;
    bool have_best = false;
    // Ties go to the first: the Central European code page serves our home market.
    for (const Encoding candidate : {Encoding::windows_1250, Encoding::iso_8859_2, Encoding::windows_1252}) {
        long long score = 0;
        bool has_every_byte = true;
        for (std::size_t i = 0; i < counts.size() && has_every_byte; ++i) {
            if (counts[i] == 0) {
                continue;
            }
            const std::optional<QByteArray> letter =
                convert_legacy(QByteArray(1, static_cast<char>(0x80 + i)), candidate, nullptr);
            has_every_byte = letter.has_value();
            score += has_every_byte ? counts[i] * letter_score(QString::fromUtf8(*letter)) : 0;
        }
        if (!has_every_byte) {
            continue;
        }
        if (!have_best || score > best_score) {
            best = candidate;
            best_score = score;
            have_best = true;
        }
    }
    return best;
}

QByteArray decode_to_utf8(const QByteArray& bytes, Encoding encoding)
{
    if (encoding == Encoding::utf8) {
        const QByteArray body = starts_with_bom(bytes) ? bytes.mid(3) : bytes;
        const qsizetype bad = first_invalid_utf8(body);
        if (bad >= 0) {
            throw StatementReadError(ReadFailure::not_in_encoding, line_of_offset(body, bad), encoding_name(encoding));
        }
        return body;
    }
    qsizetype bad = 0;
    std::optional<QByteArray> text = convert_legacy(bytes, encoding, &bad);
    if (!text) {
        throw StatementReadError(ReadFailure::not_in_encoding, line_of_offset(bytes, bad), encoding_name(encoding));
    }
    return std::move(*text);
}

QString decode(const QByteArray& bytes, Encoding encoding)
{
    return QString::fromUtf8(decode_to_utf8(bytes, encoding));
}

QString encoding_name(Encoding encoding)
{
    switch (encoding) {
    case Encoding::utf8:
        return QStringLiteral("UTF-8");
    case Encoding::windows_1250:
        return QStringLiteral("Windows-1250");
    case Encoding::iso_8859_2:
        return QStringLiteral("ISO-8859-2");
    case Encoding::windows_1252:
        return QStringLiteral("Windows-1252");
    }
    return QStringLiteral("UTF-8");
}

std::optional<Encoding> encoding_from_name(const QString& name)
{
    for (const Encoding encoding :
         {Encoding::utf8, Encoding::windows_1250, Encoding::iso_8859_2, Encoding::windows_1252}) {
        if (encoding_name(encoding).compare(name, Qt::CaseInsensitive) == 0) {
            return encoding;
        }
    }
    return std::nullopt;
}

} // namespace tillwise::bank
