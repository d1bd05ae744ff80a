#pragma once

// Editable text layers in PSD and PSB files: the type-tool block ("TySh")
// both ways.
//
// Writing: BuildTypeToolInfo adds to a record's text tree the 2 x 3
// transform, the bounds, the text descriptor "TxLr" (the text, orientation,
// anti-aliasing and the engine data of BuildTextEngineData) and the warp
// descriptor "warp"; the record writer frames them as "TySh". The engine
// data's text ends in a carriage return and its paragraph and style runs
// both count that last character, as the format has it.
//
// Reading: PsdFileStruct::CreateTextLayer (declared with the other layer
// builders) turns a record's text tree into a TextLayer. ReadTextFormats is
// its formatting stage: fonts, the default style, paragraph runs as block
// formats, style runs as character formats, the text inserted piece by
// piece and the first line measured. Features that a text layer cannot
// reproduce (vertical text, glyph scaling, several baseline shifts, missing
// frame, fonts or runs, a degenerate transform) clear `fullySupported`;
// hostile values (negative or overlong runs, sizes or colours out of range,
// indices past their lists) are brought into range, never trusted.

#include "document/layers/TextLayer.h"
#include "fileformat/metadata/MetadataNodes.h"
#include "fileformat/psd/PsdTextRuns.h"

namespace Pelor::Document::FileFormat {

struct PsdLayerRecord;

// The kinds of smoothing of anti-aliased text as engine data numbers them
// ("AntiAlias": 1 crisp, 2 strong, 3 smooth, 4 sharp, 6 the platform's LCD,
// 7 its grey; another number reads as smooth) and as the text descriptor
// names them ("AntA": "AnCr", "AnSt", "AnSm", "antiAliasSharp",
// "antiAliasPlatformLCD", "antiAliasPlatformGray"; false for another key,
// "Anno" for none among them).
int PsdTextSmoothingNumber(TextLayer::sDataHolder::Smoothing smoothing);
TextLayer::sDataHolder::Smoothing PsdTextSmoothingOfNumber(int number);
QByteArray PsdTextSmoothingKey(TextLayer::sDataHolder::Smoothing smoothing);
bool PsdTextSmoothingOfKey(const QByteArray& key, TextLayer::sDataHolder::Smoothing& smoothing);

// "EngineDict" and "ResourceDict" of one text layer's engine data, added to
// `engineData`; textWidth x textHeight is the size the transform uses.
void BuildTextEngineData(ContainerNode& engineData, const PsdTextRuns& runs, const TextLayer::sDataHolder& data,
                         double textWidth, double textHeight);

// "Transform", "Rectangle", "TxLr" and "warp" of the text layer added to the
// record's text tree (a second call replaces them). The record's position is
// the layer's position.
void BuildTypeToolInfo(PsdLayerRecord& record, const TextLayer::sDataHolder& data);

// How far the layout moves the first line of the document from the top of
// its block (a fixed line height sets the baseline at four fifths of it);
// 0 for an empty document. The document is laid out.
double PsdFirstLineShift(const QTextDocument& document);

struct PsdTextFormatResult {
    // "Justification" of paragraph run 0.
    int firstJustification = 0;
    // The first "BaselineShift" of the style runs, as stored.
    double firstBaselineShift = 0;
    // From the frame's top to the first baseline, document pixels, >= 0.
    double firstLineOffset = 0;
    // A paragraph run without properties: no text layer is made.
    bool aborted = false;
};

// Fills data.document from the text tree; `text` has lost its one final
// line end and may be changed in place (line breaks become separators).
PsdTextFormatResult ReadTextFormats(const ContainerNode& textTree, QString& text, TextLayer::sDataHolder& data,
                                    double verticalResolution, bool& fullySupported);

} // namespace Pelor::Document::FileFormat
