#include "datastorage/core/ElementTypes.h"

#include "app/SettingsGroup.h"

#include <QString>

namespace Pelor::DataStorage {

namespace {

const char* const kChannelNames[26] = {
    "(None)", "Gray", "Red", "Green", "Blue", "Cyan", "Magenta", "Yellow", "Black",
    "L", "A", "B", "Indexed", "Alpha", "Mask", "Selection", "Extra", "VMask",
    "(UserType0)", "(UserType1)", "(UserType2)", "(UserType3)",
    "(UserType4)", "(UserType5)", "(UserType6)", "(UserType7)",
};

// Registers the set with Qt's meta-type system at start-up, so that it can be
// held in a QVariant under its full name.
const int kChannelSetMetaType = qRegisterMetaType<ChannelSet>("Pelor::DataStorage::ChannelSet");

} // namespace

const char* channelIdName(unsigned id)
{
    if (id > 25)
        return "(wrong channel id)";
    return kChannelNames[id];
}

int channelIdFromName(const char* name)
{
    if (!name)
        return 0;
    // The third character is looked at only when the second is not the end.
    const char second = name[0] ? name[1] : '\0';
    const char third = second ? name[2] : '\0';
    switch (name[0]) {
    case '(': {
        static const char prefix[] = "(UserType";
        for (int i = 0; i < 9; ++i)
            if (name[i] != prefix[i])
                return 0;
        const char digit = name[9];
        return digit >= '0' && digit <= '7' ? 18 + (digit - '0') : 0;
    }
    case 'A':
        return second == '\0' ? ChannelId::A : ChannelId::Alpha;
    case 'B':
        if (second == '\0')
            return ChannelId::B;
        return third == 'a' ? ChannelId::Black : ChannelId::Blue;
    case 'C':
        return ChannelId::Cyan;
    case 'E':
        return ChannelId::Extra;
    case 'G':
        return third == 'a' ? ChannelId::Gray : ChannelId::Green;
    case 'I':
        return ChannelId::Indexed;
    case 'L':
        return ChannelId::L;
    case 'M':
        return third == 'g' ? ChannelId::Magenta : ChannelId::Mask;
    case 'R':
        return ChannelId::Red;
    case 'S':
        return ChannelId::Selection;
    case 'V':
        return ChannelId::VMask;
    case 'Y':
        return ChannelId::Yellow;
    default:
        return 0;
    }
}

void writeChannelSet(const ChannelSet& set, SettingsGroupRW& group)
{
    QString text;
    for (unsigned id = 0; id < 32; ++id) {
        if (!set.contains(int(id)))
            continue;
        if (!text.isEmpty())
            text += QLatin1Char('|');
        text += QLatin1String(channelIdName(id));
    }
    group.setValue(QStringLiteral("Set"), QVariant(text));
}

} // namespace Pelor::DataStorage
