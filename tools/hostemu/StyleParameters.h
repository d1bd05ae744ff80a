#pragma once

// The parameter tree a host stores for a filter application, made from the
// command line: a painting style by its command-line name and option items by
// their four-character codes, laid over a tree the host already holds.

#include <string>
#include <utility>
#include <vector>

namespace Pelor::HostEmu {

// The style code of a command-line style name: oil, comics, pen (also
// pen-and-ink), linocut, watercolour (also watercolor), pastel, gouache,
// points, stencil give 0..8; anything else -1.
int styleCodeOfName(const std::string& name);

// One option item: a four-character code and its value. A value that is a
// decimal integer travels as an integer, "true" and "false" as a switch,
// anything else as text.
using StyleOption = std::pair<std::string, std::string>;

// The INFO text of `baseText` (empty: an empty tree) with the style item
// replaced by the style's (style code -1: left as it is) and each option's
// items replaced by one item with its value, appended. Throws
// std::invalid_argument for a code that is not four characters and the
// tree parser's error for a base text that is no parameter tree.
std::string applyStyleParameters(const std::string& baseText, int styleCode,
                                 const std::vector<StyleOption>& options);

} // namespace Pelor::HostEmu
