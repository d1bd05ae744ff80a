// libFuzzer harness of the SVG reader's value parsers: the first byte picks
// path data, a style sheet, a transform list, or lengths, colours, paints
// and a style attribute; the rest is the value. They fail with "Read
// error!" (path data) or give no value, never crashing or hanging.

#include "fileformat/svg/SvgLength.h"
#include "fileformat/svg/SvgPathData.h"
#include "fileformat/svg/SvgStyle.h"
#include "fileformat/svg/SvgStyleSheet.h"

#include "fileformat/core/FileFormatError.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Pelor::Document::FileFormat;
    if (size == 0)
        return 0;
    const QByteArray value(reinterpret_cast<const char*>(data + 1), int(size - 1));
    switch (data[0] % 4) {
    case 0: {
        DataSourceMem source(value);
        try {
            for (const QVariant& c : ParsePathCommands(source))
                (void)ToCommand(c);
        } catch (const FileFormatError&) {
        }
        break;
    }
    case 1: {
        DataSourceMem source(value);
        const StyleRules rules = ParseStyleSheet(source);
        SvgNodeData node;
        node.name = "rect";
        for (const StyleRule& rule : rules)
            if (SelectorMatches(node, rule.first) && SelectorSpecificity(rule.first) >= 0)
                for (const auto& [name, text] : rule.second)
                    StoreStyleDeclaration(node, name, text);
        break;
    }
    case 2: {
        Pelor::DAffineTransform m;
        ParseTransformList(m, value);
        (void)Pelor::DAffineTransform::MapPoint(m, {1, 1});
        break;
    }
    default: {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        SvgFileStruct file(&buffer);
        (void)ResolveLength(file, ParseLength(value), 100, 16);
        (void)ParsePercentage(value);
        (void)ParseColor(value);
        (void)ParsePaint(value);
        SvgNodeData node;
        for (const auto& [name, text] : ParseStyleAttribute(value))
            StoreStyleDeclaration(node, name, text);
        (void)ComputedFontSize(&node);
        (void)ComputedFontWeight(&node);
        (void)ComputedFontStretch(&node);
        (void)ComputedFontStyle(&node);
        break;
    }
    }
    return 0;
}
