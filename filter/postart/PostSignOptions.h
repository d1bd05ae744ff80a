#pragma once

// The signature step's options: the record the post-processing options hold,
// its plain block in the host's parameter block, and its entries in the
// host's parameter tree.

#include "filter/postart/StoredColor.h"

#include <QColor>
#include <QString>

#include <boost/property_tree/ptree_fwd.hpp>

#include <cstdint>

struct PresetValues;

// Where the signature goes: on the grid of a side and a corner, or freely by
// offsets in percent and a quarter turn when either code is 0.
struct SignPlacement {
    int32_t side = 20;     // 0 none, 10 top, 20 bottom, 30 left, 40 right, 50 inner
    int32_t corner = 2;    // 0 none, 1 left, 2 right, 3 centre
    int32_t offsetX = 100; // -110..110
    int32_t offsetY = -100;
    int32_t turn = 0;      // 0 none, 1 counter-clockwise, 2 clockwise
};

// Sets the free offsets and turn from the side and corner codes, so that a
// freely placed signature sits where the grid puts it; other side codes
// leave the record as it is.
void updateSignPlacement(SignPlacement& placement);

struct PostSignOptions {
    bool use = false;
    int32_t opacity = 100;
    bool useImage = false;
    QString fontFamily = QStringLiteral("Arial");
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int32_t fontSize = 32;
    int32_t stretch = 100;
    SignPlacement placement;
    QColor textColor = Qt::black;
    QColor outlineColor = Qt::white;
    QString text = QStringLiteral("PELOR Sample");
    bool outline = true;
    int32_t outlineSize = 5;
    int32_t imageScale = 100;
    int32_t imageTurn = 0;
    bool grayscale = false;
    QString imageUrl;

    bool operator==(const PostSignOptions& other) const;
};

// The signature part of the parameter block (2036 bytes, little-endian).
struct PostSignParams {
    uint8_t apply = 0;
    uint8_t pad0[3] = {};
    int32_t opacity = 0;
    char fontFamily[400] = {};
    uint8_t bold = 0, italic = 0, underline = 0;
    uint8_t pad1 = 0;
    int32_t fontSize = 0;
    int32_t stretch = 0;
    int32_t side = 0;
    int32_t corner = 0;
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    int32_t turn = 0;
    StoredColor textColor;
    StoredColor outlineColor;
    char text[512] = {};
    uint8_t outline = 0;
    uint8_t pad2[3] = {};
    int32_t outlineSize = 0;
    uint8_t useImage = 0;
    uint8_t pad3[3] = {};
    int32_t imageScale = 0;
    int32_t imageTurn = 0;
    uint8_t grayscale = 0;
    char imageUrl[1024] = {};
    uint8_t pad4[7] = {};
};
static_assert(sizeof(PostSignParams) == 2036);
static_assert(offsetof(PostSignParams, opacity) == 4 && offsetof(PostSignParams, fontFamily) == 8);
static_assert(offsetof(PostSignParams, bold) == 408 && offsetof(PostSignParams, fontSize) == 412);
static_assert(offsetof(PostSignParams, side) == 420 && offsetof(PostSignParams, turn) == 436);
static_assert(offsetof(PostSignParams, textColor) == 440 && offsetof(PostSignParams, outlineColor) == 456);
static_assert(offsetof(PostSignParams, text) == 472 && offsetof(PostSignParams, outline) == 984);
static_assert(offsetof(PostSignParams, outlineSize) == 988 && offsetof(PostSignParams, useImage) == 992);
static_assert(offsetof(PostSignParams, imageScale) == 996 && offsetof(PostSignParams, imageTurn) == 1000);
static_assert(offsetof(PostSignParams, grayscale) == 1004 && offsetof(PostSignParams, imageUrl) == 1005);

// Gives a side or corner code outside its list its default (20, 2), as the
// tree's side and corner texts do, and limits the numbers to the panel's
// ranges (opacity 1..100, font size
// 4..200, stretch 50..200, offsets -110..110, turn 0..2, outline size 0..10,
// picture scale 10..200). Every path that reads a record from outside ends
// with it.
void clampPostSignOptions(PostSignOptions& options);

void PostSignOptionsToParams(PostSignParams& block, const PostSignOptions& options);
// A block never filled in (opacity 0 or no font family) only switches the
// signature off; the other options keep their values.
void PostSignParamsToOptions(const PostSignParams& block, PostSignOptions& options);
// Reads the tree's items over the defaults; underline and the picture's
// turn, which have no item, keep the block's own values.
void PostSignReadParams(PostSignParams& block, const boost::property_tree::ptree& tree);
void PostSignWriteParams(const PostSignParams& block, boost::property_tree::ptree& tree);

// The block keeps the signature's text as "base64:" and the Base64 of its
// UTF-8 in 511 bytes, which 127 characters of CJK scripts or 95 emoji
// outside the basic plane already pass. Whether the text fits, and its
// longest start of whole characters that does.
bool signTextFitsBlock(const QString& text);
QString signTextFittingBlock(const QString& text);

int32_t signSideFromText(const QString& text);
QString signSideToText(int32_t side);
int32_t signCornerFromText(const QString& text);
QString signCornerToText(int32_t corner);
// A colour text as the tree and presets store it; a text that is none
// (another form, a wrong number of parts) gives `unreadable`.
QColor colorFromText(const QString& text, const QColor& unreadable = QColor(0, 0, 0, 0));
QString colorToText(const QColor& color);

// Presets: the 22 codes "kSap" .. "kSIF" (and the underline "kSUl", which
// preset files do not carry), booleans as 0/1, numbers as decimal text,
// colours as "RGB(r/g/b)" texts. Writing always writes every code; a text
// the preset text form cannot hold is left out. Reading starts from the
// record defaults, takes each code's default when absent (the text and the
// family from defaultText and defaultFamily), simplifies the text's white
// space and limits the numbers as clampPostSignOptions does.
void PostSignWritePreset(PresetValues& preset, const PostSignOptions& options);
void PostSignReadPreset(const PresetValues& preset, PostSignOptions& options,
                        const QString& defaultText = QStringLiteral("PELOR Sample"),
                        const QString& defaultFamily = QStringLiteral("Arial"));
