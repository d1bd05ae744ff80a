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

// The option items of a post-processing shorthand of the command line:
//   --adjust MODE:AMOUNT   blend the photograph over the painting: MODE a
//                          blend-mode id or name ("Multiply", "SoftLight"),
//                          AMOUNT 0..100 percent ("aJMe", "aJOp")
//   --signature TEXT       sign the painting with TEXT ("kSap", "kSTB")
//   --canvas LOCATION      canvas texture from "zipframe://..." or
//                          "osfile://..." ("kFap", "kFzp", "kFfn")
//   --frame KIND[:LOCATION] frame of KIND classic, objects, strokes,
//                          vignette or passe-partout ("fPap", "fPty"); the
//                          location is the classic frame's or the objects'
//                          picture ("fCTe", "fOTe")
// `flag` is the option's name without dashes. Throws std::invalid_argument
// for an unknown flag or a value it cannot read.
std::vector<StyleOption> postProcessingOptions(const std::string& flag, const std::string& value);

// The INFO text of `baseText` (empty: an empty tree) with the style item
// replaced by the style's (style code -1: left as it is) and each option's
// items replaced by one item with its value, appended. Throws
// std::invalid_argument for a code that is not four characters and the
// tree parser's error for a base text that is no parameter tree.
std::string applyStyleParameters(const std::string& baseText, int styleCode,
                                 const std::vector<StyleOption>& options);

// Why the command line's option items would not reach the painting as they
// are given, naming the first such option and what it takes: a code no
// option of the style or of the post-processing steps has, another style's
// option, a number out of its range or no whole number, a switch that is
// not true or false, a text the program cuts or does not read. `treeText`
// is the tree handed over, the items in it. Empty when every item is taken
// as given.
std::string optionItemsFault(const std::string& treeText, const std::vector<StyleOption>& options);

// Why a stored parameter text is no parameter tree the program would read
// (the reader's words), or empty when it reads.
std::string parameterTextFault(const std::string& text);

} // namespace Pelor::HostEmu
