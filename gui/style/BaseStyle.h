#pragma once

// The root of the program's style family: a QCommonStyle that tells the style
// kind (0 the classic skin styles, 1 the modern family).

#include <QCommonStyle>

namespace Pelor::Style {

class BaseStyle : public QCommonStyle {
public:
    BaseStyle() = default;
    virtual int styleKind() const = 0;
};

} // namespace Pelor::Style
