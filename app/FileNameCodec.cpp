#include "app/FileNameCodec.h"

#include <QTextCodec>

#include <cstdint>

namespace Pelor {

namespace {

constexpr char16_t kEscapeBase = 0xdc00; // + the byte, for the bytes 0x80-0xff

// A stream's state between its pieces: the bytes of a sequence a piece
// ended inside (or the high surrogate a written piece ended with) and
// their count. They are kept out of the state's remainingChars: Qt passes
// over every name in a folder whose reading leaves remaining or invalid
// characters, and this codec reads every name.
constexpr int kPendingCount = 0;
constexpr int kPendingBytes = 1;

// The length of the UTF-8 sequence that starts with `lead` (0 for a byte
// that starts none), and the range its second byte must lie in (no
// overlong forms, no surrogates, nothing past U+10FFFF).
int sequenceLength(uchar lead, uchar& low, uchar& high)
{
    low = 0x80;
    high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf)
        return 2;
    if (lead >= 0xe0 && lead <= 0xef) {
        if (lead == 0xe0)
            low = 0xa0;
        else if (lead == 0xed)
            high = 0x9f;
        return 3;
    }
    if (lead >= 0xf0 && lead <= 0xf4) {
        if (lead == 0xf0)
            low = 0x90;
        else if (lead == 0xf4)
            high = 0x8f;
        return 4;
    }
    return 0;
}

class ByteKeepingUtf8Codec final : public QTextCodec {
public:
    QByteArray name() const override { return QByteArrayLiteral("UTF-8 (bytes kept)"); }
    // No registered number names this codec; a private one (negative, as
    // Qt gives its codecs that have none) keeps it apart from UTF-8's 106.
    int mibEnum() const override { return -2106; }

protected:
    QString convertToUnicode(const char* in, int length, ConverterState* state) const override
    {
        // The bytes of a sequence the last piece of a stream ended inside.
        QByteArray pending;
        bool skipHeader = false;
        if (state) {
            for (uint k = 0; k < state->state_data[kPendingCount] && k < 3; ++k)
                pending += char(state->state_data[kPendingBytes] >> (8 * k));
            state->state_data[kPendingCount] = 0;
            skipHeader = !(state->flags & IgnoreHeader);
            state->flags |= IgnoreHeader;
        }
        const bool toNull = state && (state->flags & ConvertInvalidToNull);
        const QByteArray joined = pending.isEmpty() ? QByteArray::fromRawData(in, length) : pending + QByteArray(in, length);
        const auto* bytes = reinterpret_cast<const uchar*>(joined.constData());
        const int n = joined.size();
        QString out;
        out.reserve(n);
        int i = 0;
        // A stream's header is read as Qt's UTF-8 codec reads it: taken.
        if (skipHeader && n >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
            i = 3;
        while (i < n) {
            const uchar b = bytes[i];
            if (b < 0x80) {
                out += QChar(char16_t(b));
                ++i;
                continue;
            }
            uchar low = 0, high = 0;
            const int need = sequenceLength(b, low, high);
            int good = need > 0 ? 1 : 0;
            while (good > 0 && good < need && i + good < n) {
                const uchar c = bytes[i + good];
                if (c < (good == 1 ? low : 0x80) || c > (good == 1 ? high : 0xbf))
                    break;
                ++good;
            }
            if (need > 0 && good == need) {
                uint32_t code = b & (0xff >> (need + 1));
                for (int k = 1; k < need; ++k)
                    code = (code << 6) | (bytes[i + k] & 0x3f);
                if (code >= 0x10000) {
                    out += QChar(QChar::highSurrogate(code));
                    out += QChar(QChar::lowSurrogate(code));
                } else {
                    out += QChar(char16_t(code));
                }
                i += need;
                continue;
            }
            if (need > 0 && i + good == n && state) {
                // The stream's piece ends inside a sequence that may yet
                // be whole: its bytes wait for the next piece.
                state->state_data[kPendingCount] = uint(good);
                state->state_data[kPendingBytes] = 0;
                for (int k = 0; k < good; ++k)
                    state->state_data[kPendingBytes] |= uint(bytes[i + k]) << (8 * k);
                break;
            }
            // A byte that no UTF-8 sequence holds here: kept as its own
            // character. It is read, so it counts as no invalid character.
            out += toNull ? QChar(char16_t(0)) : QChar(char16_t(kEscapeBase + b));
            ++i;
        }
        return out;
    }

    QByteArray convertFromUnicode(const QChar* in, int length, ConverterState* state) const override
    {
        const char replacement = state && (state->flags & ConvertInvalidToNull) ? '\0' : '?';
        QByteArray out;
        out.reserve(length * 3 + 4);
        char16_t high = 0;
        if (state) {
            if (state->state_data[kPendingCount])
                high = char16_t(state->state_data[kPendingBytes]);
            state->state_data[kPendingCount] = 0;
            if (!(state->flags & IgnoreHeader))
                out += "\xef\xbb\xbf";
            state->flags |= IgnoreHeader;
        }
        auto put = [&](uint32_t code) {
            if (code < 0x80) {
                out += char(code);
            } else if (code < 0x800) {
                out += char(0xc0 | (code >> 6));
                out += char(0x80 | (code & 0x3f));
            } else if (code < 0x10000) {
                out += char(0xe0 | (code >> 12));
                out += char(0x80 | ((code >> 6) & 0x3f));
                out += char(0x80 | (code & 0x3f));
            } else {
                out += char(0xf0 | (code >> 18));
                out += char(0x80 | ((code >> 12) & 0x3f));
                out += char(0x80 | ((code >> 6) & 0x3f));
                out += char(0x80 | (code & 0x3f));
            }
        };
        auto lone = [&](char16_t u) {
            if (u >= kEscapeBase + 0x80 && u <= kEscapeBase + 0xff) {
                out += char(u - kEscapeBase);
                return;
            }
            out += replacement;
            if (state)
                ++state->invalidChars;
        };
        for (int i = 0; i < length; ++i) {
            const char16_t u = in[i].unicode();
            if (high) {
                if (QChar::isLowSurrogate(u)) {
                    put(QChar::surrogateToUcs4(high, u));
                    high = 0;
                    continue;
                }
                lone(high);
                high = 0;
            }
            if (QChar::isHighSurrogate(u))
                high = u;
            else if (QChar::isLowSurrogate(u))
                lone(u);
            else
                put(u);
        }
        if (high) {
            if (state) {
                state->state_data[kPendingCount] = 1;
                state->state_data[kPendingBytes] = high;
            } else {
                lone(high);
            }
        }
        return out;
    }
};

} // namespace

QTextCodec* fileNameCodec()
{
    // Qt keeps every codec made until the process ends, and deletes them
    // then.
    static QTextCodec* const codec = new ByteKeepingUtf8Codec;
    return codec;
}

void installFileNameCodec()
{
    QTextCodec::setCodecForLocale(fileNameCodec());
}

} // namespace Pelor
