#!/usr/bin/python3
# Writes the PSD fixtures of the records table (PsdRoundTripTest.cpp) into
# tests/data/psd-peers/, gzipped, from psd-tools' test files in
# tests/data/psd-editor/ (LICENSE-psd-tools-tests.txt), with psd-tools:
#   records-lab16-gradient-fill.psd.gz  4x4_16bit_rgb.psd as a Lab file
#       without a profile, its gradient's stops Lab colours (the editor
#       keeps no pixels for fills in 16-bit files: the fill is drawn)
#   records-bevel-gloss-contour.psd.gz  double-stroke-effects.psd with its
#       bevel on, antialiased and of a gloss contour "Cone"
#   records-name-ending-in-nul.psd.gz  vector-mask2.psd whose colour fill
#       "Rectangle 1" and gradient fill "Gradient Fill 1" have Unicode names
#       ending in a NUL and a red of 255.0007 (the fill's colour, the first
#       stop's), as the editor's rounding leaves it
#   records-shape-drawn-without-pixels.psd.gz  dissolve.psd whose first
#       ellipse holds no pixels and is marked as pixels irrelevant to the
#       picture (flag 0x10): it is drawn within its shape
#   records-huesaturation-cged.psd.gz  huesaturation_colorize_rgb.psd whose
#       "Hue/Saturation 1" also holds the editor's further data of its
#       adjustment (a "CgEd" descriptor block)
#   records-empty-names-unmasked-stroke.psd.gz  clipping-mask3.psd whose
#       group's record has an empty Pascal name beside its Unicode name,
#       whose "Rectangle 1" has no name at all (Pascal and Unicode names
#       empty), and whose pixel layer "Background" holds the stroke block of
#       shape-layer.psd's polygon ("vstk") without a vector mask
#   records-every-kind-without-a-name.psd.gz  passthrough_blendmodes1.psd
#       whose every group, fill and pixel layer has no name (Pascal and
#       Unicode names empty)
#   records-pattern-fill-soft-edge.psd.gz  patterns.psd (../psd-peers,
#       psd-tools' test file) whose "Rectangle 1", a pattern fill, has its
#       vector mask moved half a pixel in on every side (0.5, 0.5 to 58.5,
#       58.5) and its pixels' alpha the mask's coverage there: the edge
#       half covered, the corners a quarter
# Run: python3 tests/fileformat/data/psd/make_records_fixtures.py
import gzip, io, os
import numpy as np
from psd_tools import PSDImage
from psd_tools.constants import ChannelID, ColorMode, Compression, Resource, Tag
from psd_tools.psd.descriptor import Bool, Descriptor, Double, Integer, List, String
from psd_tools.psd.tagged_blocks import DescriptorBlock

root = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'data')
editor = os.path.join(root, 'psd-editor')
out = os.path.join(root, 'psd-peers')


def save(p, name):
    data = io.BytesIO()
    p.save(data)
    with gzip.GzipFile(os.path.join(out, name), 'wb', mtime=0) as f:
        f.write(data.getvalue())


def layer(p, name):
    return [l for l in p.descendants() if l.name == name][0]


p = PSDImage.open(os.path.join(editor, '4x4_16bit_rgb.psd'))
p._record.header.color_mode = ColorMode.LAB
del p._record.image_resources[Resource.ICC_PROFILE]
stops = layer(p, 'Gradient Fill 1').tagged_blocks.get_data(Tag.GRADIENT_FILL_SETTING)[b'Grad'][b'Clrs']
for stop, (l, a, b) in zip(stops, [(35.3, 60.1, -80.7), (54.29, 80.8, 69.9), (97.1, -21.5, 94.5)]):
    colour = Descriptor(classID=b'LbCl')
    colour[b'Lmnc'], colour[b'A   '], colour[b'B   '] = Double(l), Double(a), Double(b)
    stop[b'Clr '] = colour
save(p, 'records-lab16-gradient-fill.psd.gz')

p = PSDImage.open(os.path.join(editor, 'double-stroke-effects.psd'))
bevel = layer(p, 'Rectangle 1').tagged_blocks.get_data(Tag.OBJECT_BASED_EFFECTS_LAYER_INFO_V0)[b'ebbl']
bevel[b'enab'] = Bool(True)
bevel[b'present'] = Bool(True)
bevel[b'antialiasGloss'] = Bool(True)
contour = bevel[b'TrnS']
contour[b'Nm  '] = String('Cone\x00')
points = contour[b'Crv ']
cone = []
for x, y in ((0.0, 0.0), (127.0, 255.0), (255.0, 0.0)):
    point = Descriptor(classID=points[0].classID)
    point[b'Hrzn'], point[b'Vrtc'] = Double(x), Double(y)
    cone.append(point)
contour[b'Crv '] = List(cone)
save(p, 'records-bevel-gloss-contour.psd.gz')

p = PSDImage.open(os.path.join(editor, 'vector-mask2.psd'))
for name, tag in (('Rectangle 1', Tag.SOLID_COLOR_SHEET_SETTING), ('Gradient Fill 1', Tag.GRADIENT_FILL_SETTING)):
    blocks = layer(p, name).tagged_blocks
    blocks.set_data(Tag.UNICODE_LAYER_NAME, blocks.get_data(Tag.UNICODE_LAYER_NAME) + '\x00')
    fill = blocks.get_data(tag)
    colour = fill[b'Clr '] if tag == Tag.SOLID_COLOR_SHEET_SETTING else fill[b'Grad'][b'Clrs'][0][b'Clr ']
    colour[b'Rd  '] = Double(255.0007)
save(p, 'records-name-ending-in-nul.psd.gz')

p = PSDImage.open(os.path.join(editor, 'dissolve.psd'))
ellipse = layer(p, 'Ellipse 1')
record = ellipse._record
record.top = record.left = record.bottom = record.right = 0
for info, channel in zip(record.channel_info, ellipse._channels):
    channel.compression, channel.data, info.length = Compression.RAW, b'', 2
record.flags.pixel_data_irrelevant = True
save(p, 'records-shape-drawn-without-pixels.psd.gz')

p = PSDImage.open(os.path.join(editor, 'huesaturation_colorize_rgb.psd'))
extra = DescriptorBlock(classID=b'null')
extra[b'Vrsn'], extra[b'Brgh'], extra[b'Cntr'] = Integer(1), Integer(12), Integer(-7)
extra[b'useLegacy'] = Bool(False)
layer(p, 'Hue/Saturation 1').tagged_blocks.set_data(Tag.CONTENT_GENERATOR_EXTRA_DATA, extra)
save(p, 'records-huesaturation-cged.psd.gz')

p = PSDImage.open(os.path.join(editor, 'clipping-mask3.psd'))
layer(p, 'Group 1')._record.name = ''
unnamed = layer(p, 'Rectangle 1')
unnamed._record.name = ''
unnamed.tagged_blocks.set_data(Tag.UNICODE_LAYER_NAME, '')
stroke = layer(PSDImage.open(os.path.join(editor, 'shape-layer.psd')), 'Polygon 1').tagged_blocks.get_data(
    Tag.VECTOR_STROKE_DATA)
layer(p, 'Background').tagged_blocks.set_data(Tag.VECTOR_STROKE_DATA, stroke)
save(p, 'records-empty-names-unmasked-stroke.psd.gz')

p = PSDImage.open(os.path.join(editor, 'passthrough_blendmodes1.psd'))
for unnamed in p.descendants():
    unnamed._record.name = ''
    unnamed.tagged_blocks.set_data(Tag.UNICODE_LAYER_NAME, '')
save(p, 'records-every-kind-without-a-name.psd.gz')

with gzip.open(os.path.join(out, 'patterns.psd.gz')) as f:
    p = PSDImage.open(io.BytesIO(f.read()))
soft = layer(p, 'Rectangle 1')
width = p.width
for knot in soft.vector_mask.paths[0]:
    y, x = knot.anchor
    moved = tuple((v * width + (0.5 if v * width < 1 else -0.5)) / width for v in (y, x))
    knot.preceding = knot.anchor = knot.leaving = moved
record = soft._record
w, h = record.right - record.left, record.bottom - record.top
cover = np.zeros(w, np.float64)
cover[1:w - 1] = 1.0
cover[1] = cover[w - 2] = 0.5
alpha = np.round(np.outer(cover, cover) * 255).astype(np.uint8)
for info, channel in zip(record.channel_info, soft._channels):
    if info.id == ChannelID.TRANSPARENCY_MASK:
        channel.compression, channel.data, info.length = Compression.RAW, alpha.tobytes(), 2 + alpha.size
save(p, 'records-pattern-fill-soft-edge.psd.gz')
