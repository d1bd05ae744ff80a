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

// The length of the whole UTF-8 sequence at `at`, 0 when no sequence
// starts there, or -1 when the bytes end inside one that may yet be whole.
int sequenceAt(const uchar* at, int left)
{
    uchar low = 0, high = 0;
    const int need = at[0] < 0x80 ? 1 : sequenceLength(at[0], low, high);
    if (need <= 1)
        return need;
    for (int k = 1; k < need; ++k) {
        if (k == left)
            return -1;
        if (at[k] < (k == 1 ? low : 0x80) || at[k] > (k == 1 ? high : 0xbf))
            return 0;
    }
    return need;
}

// Qt's UTF-8 codec, for whole sequences or characters, giving and taking
// no header.
QTextCodec* qtUtf8()
{
    static QTextCodec* const codec = QTextCodec::codecForMib(106);
    return codec;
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
        const QByteArray joined =
            pending.isEmpty() ? QByteArray::fromRawData(in, length) : pending + QByteArray(in, length);
        const auto* bytes = reinterpret_cast<const uchar*>(joined.constData());
        const int n = joined.size();
        QString out;
        out.reserve(n);
        int i = 0;
        // A stream's header is read as Qt's UTF-8 codec reads it: taken.
        if (skipHeader && n >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
            i = 3;
        // Runs of whole sequences go to Qt's codec; a byte that no UTF-8
        // sequence holds is kept as its own character.
        int run = i;
        const auto flush = [&](int to) {
            if (to > run) {
                ConverterState noHeader(IgnoreHeader);
                out += qtUtf8()->toUnicode(joined.constData() + run, to - run, &noHeader);
            }
        };
        while (i < n) {
            const int whole = sequenceAt(bytes + i, n - i);
            if (whole > 0) {
                i += whole;
                continue;
            }
            flush(i);
            if (whole < 0 && state) {
                // The piece ends inside a sequence that may yet be whole:
                // its bytes wait for the next piece.
                state->state_data[kPendingCount] = uint(n - i);
                state->state_data[kPendingBytes] = 0;
                for (int k = 0; i + k < n; ++k)
                    state->state_data[kPendingBytes] |= uint(bytes[i + k]) << (8 * k);
                return out;
            }
            // Read, so it counts as no invalid character.
            out += toNull ? QChar(char16_t(0)) : QChar(char16_t(kEscapeBase + bytes[i]));
            run = ++i;
        }
        flush(n);
        return out;
    }

    QByteArray convertFromUnicode(const QChar* in, int length, ConverterState* state) const override
    {
        const char replacement = state && (state->flags & ConvertInvalidToNull) ? '\0' : '?';
        QByteArray out;
        out.reserve(length * 3 + 4);
        // A high surrogate the last written piece ended with.
        QString held;
        if (state) {
            if (state->state_data[kPendingCount])
                held = QChar(char16_t(state->state_data[kPendingBytes]));
            state->state_data[kPendingCount] = 0;
            if (!(state->flags & IgnoreHeader))
                out += "\xef\xbb\xbf";
            state->flags |= IgnoreHeader;
        }
        const QString joined = held.isEmpty() ? QString::fromRawData(in, length) : held + QString(in, length);
        const QChar* units = joined.constData();
        const int n = joined.size();
        // Runs of characters go to Qt's codec; a lone surrogate is a byte
        // kept, or no character.
        int run = 0;
        const auto flush = [&](int to) {
            if (to > run) {
                ConverterState noHeader(IgnoreHeader);
                out += qtUtf8()->fromUnicode(units + run, to - run, &noHeader);
            }
        };
        for (int i = 0; i < n; ++i) {
            const char16_t u = units[i].unicode();
            if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(units[i + 1].unicode())) {
                ++i;
                continue;
            }
            if (!QChar::isSurrogate(u))
                continue;
            flush(i);
            run = i + 1;
            if (QChar::isHighSurrogate(u) && i + 1 == n && state) {
                state->state_data[kPendingCount] = 1;
                state->state_data[kPendingBytes] = u;
                return out;
            }
            if (u >= kEscapeBase + 0x80 && u <= kEscapeBase + 0xff) {
                out += char(u - kEscapeBase);
            } else {
                out += replacement;
                if (state)
                    ++state->invalidChars;
            }
        }
        flush(n);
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
