#!/usr/bin/python3
# The pictures of every colour model and depth, and the judge of what the
# writers made of them.
#
#   mode_depth_judge.py make DIR
#     writes the sources into DIR as TIFF files (tifffile): grey, RGB and
#     CMYK of 8 and 16 bits and floating point, each without and with an
#     alpha ramp, grey and RGB also under profiles of their own (the test
#     data's gamma 1.0 grey and Adobe RGB compatible profiles), and prints
#     their names, one a line.
#
#   mode_depth_judge.py judge MANIFEST CMYK_PROFILE
#     each line of the manifest is a source, an output and the output's
#     extension (tabs between); prints one JSON line an output: whether it
#     holds what it should, and what was wrong. An output must store the
#     depth its format holds (TIFF and PSD the source's; PNG, the
#     OpenDocument image's PNG, the SVG's PNG and PDF 16 bits for 16-bit
#     and floating-point sources, 8 for 8-bit ones; WebP, BMP and TGA 8), the
#     alpha as it was (within one step of the output's depth), and colours
#     that, shown through the output's own profile by Little CMS's float
#     pipeline (or without one as sRGB, grey as sRGB's greys), are the
#     source's colours shown the same way (untagged CMYK in CMYK_PROFILE),
#     within a step and a half at 8 bits and half a step of 8 bits at 16.
#     Readers: Pillow (8-bit pictures), ImageMagick (16-bit PNG samples),
#     tifffile, psd-tools (the depth) and pdfimages (a PDF's depths).
#
#   mode_depth_judge.py make-profiles DIR
#     writes the sources of the profile table into DIR as TIFF files
#     (tifffile), without alpha: grey, RGB and CMYK of 8 and 16 bits and
#     floating point, each without a profile and under profiles of their
#     own (grey: the test data's gamma 1.0 grey; RGB: the Adobe RGB
#     compatible one and a linear sRGB; CMYK: the naive lut16 one), and
#     CIELab of 8 and 16 bits (colours within sRGB's gamut, as Little CMS
#     gives them from sRGB), a palette of 16 colours and 1-bit black and
#     white, each without a profile and under one of its own (the Adobe RGB
#     compatible one, the gamma 1.0 grey); prints their names, one a line.
#
#   mode_depth_judge.py judge-profiles MANIFEST CMYK_PROFILE
#     each line of the manifest is a source, an output, the output's
#     extension ("rt" for an output read back and saved as TIFF by the
#     converter) and whether the save told that the source's profile is
#     not kept (1 or 0), tabs between; prints one JSON line an output:
#     whether it holds what it should and what was wrong. An output whose
#     samples are of the source's colour model carries the very bytes of
#     the source's profile (an untagged RGB or CMYK source a profile of its
#     model, an untagged grey none, as read), unless the save told it is
#     not kept, when it does not carry them; the colours are judged as
#     `judge` judges them (a round trip as a TIFF of the source's depth),
#     a Radiance file's floats (decoded as Radiance decodes them) as sRGB,
#     a Lab source's colours as Little CMS shows Lab (D50) in sRGB; a Lab
#     round trip holds the very samples of the source. JPEG outputs are
#     judged by their profile alone (lossy), PSD and PSB ones by their
#     depth and profile.
#
#   mode_depth_judge.py validate MANIFEST
#     each line of the manifest is a file; prints one JSON line a file: the
#     complaints of the outside readers a user has of its kind, one string
#     each ("reader: words"): exiftool -validate -warning (JPEG, TIFF, PNG,
#     WebP, PSD and PSB, one run for all), libtiff's tiffinfo -D and
#     tiffdump (whatever they write on standard error), pngcheck -v, webpinfo
#     (its warnings and errors), djpeg (libjpeg's warnings), psd-tools (the
#     open and the composite, warnings included) and poppler's pdfinfo.

import base64
import ctypes
import io
import json
import os
import re
import struct
import subprocess
import sys
import zipfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
COLOUR = os.path.join(HERE, '..', 'data', 'colour')
SIDE = 16


def profile_bytes(name):
    with open(os.path.join(COLOUR, name), 'rb') as f:
        return f.read()


def make(folder):
    import tifffile
    rng = np.random.default_rng(145)
    names = []
    kinds = [('grey', 1, 'minisblack', None), ('grey', 1, 'minisblack', 'Gray.icc'),
             ('rgb', 3, 'rgb', None), ('rgb', 3, 'rgb', 'compatibleWithAdobeRGB1998.icc'),
             ('cmyk', 4, 'separated', None)]
    for model, channels, photometric, icc in kinds:
        for depth in ('8', '16', 'float'):
            for alpha in (False, True):
                values = rng.random((SIDE, SIDE, channels))
                values[0, 0] = 0.0
                values[0, 1] = 1.0
                if alpha:
                    # From a tenth to opaque: no column wholly transparent.
                    ramp = np.tile(np.linspace(0.1, 1.0, SIDE), (SIDE, 1))[..., None]
                    values = np.concatenate([values, ramp], axis=2)
                if depth == '8':
                    samples = np.round(values * 255).astype(np.uint8)
                elif depth == '16':
                    samples = np.round(values * 65535).astype(np.uint16)
                else:
                    samples = values.astype(np.float32)
                tags = [(338, 'H', 1, 2, True)] if alpha else []
                if icc:
                    data = profile_bytes(icc)
                    tags.append((34675, 7, len(data), data, True))
                name = '%s%s%s%s.tif' % (model, depth, 'a' if alpha else '', '-' + icc.split('.')[0] if icc else '')
                tifffile.imwrite(os.path.join(folder, name), samples[..., 0] if samples.shape[2] == 1 else samples,
                                 photometric=photometric, planarconfig='contig', extratags=tags)
                names.append(name)
    print('\n'.join(names))


def make_profiles(folder):
    import tifffile
    rng = np.random.default_rng(156)
    names = []
    kinds = [('grey', 1, 'minisblack', [None, 'Gray.icc']),
             ('rgb', 3, 'rgb', [None, 'compatibleWithAdobeRGB1998.icc', 'srgb_linear_v2.icc']),
             ('cmyk', 4, 'separated', [None, 'cmyk_naive_lut16_v2.icc'])]
    for model, channels, photometric, profiles in kinds:
        for icc in profiles:
            for depth in ('8', '16', 'float'):
                values = rng.random((SIDE, SIDE, channels))
                values[0, 0] = 0.0
                values[0, 1] = 1.0
                if depth == '8':
                    samples = np.round(values * 255).astype(np.uint8)
                elif depth == '16':
                    samples = np.round(values * 65535).astype(np.uint16)
                else:
                    samples = values.astype(np.float32)
                tags = []
                if icc:
                    data = profile_bytes(icc)
                    tags.append((34675, 7, len(data), data, True))
                name = 'p-%s%s%s.tif' % (model, depth, '-' + icc.split('.')[0] if icc else '')
                tifffile.imwrite(os.path.join(folder, name), samples[..., 0] if channels == 1 else samples,
                                 photometric=photometric, planarconfig='contig', extratags=tags)
                names.append(name)
    lab = srgb_to_lab(0.05 + 0.9 * rng.random((SIDE, SIDE, 3)))
    for depth in ('8', '16'):
        if depth == '8':
            samples = np.stack([np.round(lab[..., 0] * 2.55).astype(np.uint8),
                                np.round(lab[..., 1]).astype(np.int8).view(np.uint8),
                                np.round(lab[..., 2]).astype(np.int8).view(np.uint8)], axis=-1)
        else:
            samples = np.stack([np.round(lab[..., 0] * 655.35).astype(np.uint16),
                                np.round(lab[..., 1] * 256).astype(np.int16).view(np.uint16),
                                np.round(lab[..., 2] * 256).astype(np.int16).view(np.uint16)], axis=-1)
        name = 'p-lab%s.tif' % depth
        tifffile.imwrite(os.path.join(folder, name), samples, photometric='cielab', planarconfig='contig')
        names.append(name)
    # A palette of 16 colours, and black and white of one bit, each without
    # and under a profile of its own.
    palette = np.zeros((3, 256), np.uint16)
    palette[:, :16] = np.round(rng.random((3, 16)) * 255).astype(np.uint16) * 257
    indices = rng.integers(0, 16, (SIDE, SIDE)).astype(np.uint8)
    for kind, icc in (('indexed', None), ('indexed', 'compatibleWithAdobeRGB1998.icc'), ('bit', None),
                      ('bit', 'Gray.icc')):
        tags = []
        if icc:
            data = profile_bytes(icc)
            tags.append((34675, 7, len(data), data, True))
        name = 'p-%s%s.tif' % (kind, '-' + icc.split('.')[0] if icc else '')
        if kind == 'indexed':
            tifffile.imwrite(os.path.join(folder, name), indices, photometric='palette', colormap=palette,
                             extratags=tags)
        else:
            tifffile.imwrite(os.path.join(folder, name), indices > 7, photometric='minisblack', extratags=tags)
        names.append(name)
    print('\n'.join(names))


# --- Little CMS through ctypes ------------------------------------------

lcms = ctypes.CDLL('liblcms2.so.2')
lcms.cmsOpenProfileFromMem.restype = ctypes.c_void_p
lcms.cmsOpenProfileFromMem.argtypes = [ctypes.c_char_p, ctypes.c_uint32]
lcms.cmsCreate_sRGBProfile.restype = ctypes.c_void_p
lcms.cmsCreateTransform.restype = ctypes.c_void_p
lcms.cmsCreateTransform.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_void_p, ctypes.c_uint32,
                                    ctypes.c_uint32, ctypes.c_uint32]
lcms.cmsDoTransform.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint32]
lcms.cmsDeleteTransform.argtypes = [ctypes.c_void_p]
lcms.cmsCloseProfile.argtypes = [ctypes.c_void_p]
SPACE = {1: 3, 3: 4, 4: 6}  # PT_GRAY, PT_RGB, PT_CMYK
PERCEPTUAL, BPC, NOOPTIMIZE = 0, 0x2000, 0x0100


def double_format(channels):
    # COLORSPACE_SH(space) | CHANNELS_SH(n) | BYTES_SH(0) | FLOAT_SH(1)
    return SPACE[channels] << 16 | channels << 3 | 1 << 22


def srgb_shown(colours, icc):
    """Colours (H, W, n) within 0 to 1 as sRGB within 0 to 1 through the
    profile; None: sRGB (grey as sRGB's greys)."""
    n = colours.shape[2]
    if icc is None:
        return np.repeat(colours, 3, axis=2) if n == 1 else colours
    src = lcms.cmsOpenProfileFromMem(icc, len(icc))
    dst = lcms.cmsCreate_sRGBProfile()
    t = lcms.cmsCreateTransform(src, double_format(n), dst, double_format(3), PERCEPTUAL, BPC | NOOPTIMIZE)
    if not t:
        raise RuntimeError('Little CMS builds no transform')
    # Little CMS's double CMYK runs 0 to 100.
    inp = np.ascontiguousarray(colours * (100.0 if n == 4 else 1.0), dtype=np.float64)
    out = np.zeros(colours.shape[:2] + (3,), dtype=np.float64)
    lcms.cmsDoTransform(t, inp.ctypes.data, out.ctypes.data, inp.shape[0] * inp.shape[1])
    lcms.cmsDeleteTransform(t)
    lcms.cmsCloseProfile(src)
    lcms.cmsCloseProfile(dst)
    return np.clip(out, 0.0, 1.0)


lcms.cmsCreateLab4Profile.restype = ctypes.c_void_p
lcms.cmsCreateLab4Profile.argtypes = [ctypes.c_void_p]
LAB_DOUBLE = 10 << 16 | 3 << 3 | 1 << 22  # PT_Lab, 3 channels, double
RELATIVE = 1


def lab_transform(to_lab, lab, n):
    srgb = lcms.cmsCreate_sRGBProfile()
    labp = lcms.cmsCreateLab4Profile(None)
    src, dst = (srgb, labp) if to_lab else (labp, srgb)
    t = lcms.cmsCreateTransform(src, double_format(3) if to_lab else LAB_DOUBLE, dst,
                                LAB_DOUBLE if to_lab else double_format(3), RELATIVE, NOOPTIMIZE)
    inp = np.ascontiguousarray(lab, dtype=np.float64)
    out = np.zeros(lab.shape, dtype=np.float64)
    lcms.cmsDoTransform(t, inp.ctypes.data, out.ctypes.data, n)
    lcms.cmsDeleteTransform(t)
    lcms.cmsCloseProfile(srgb)
    lcms.cmsCloseProfile(labp)
    return out


def srgb_to_lab(rgb):
    """sRGB within 0 to 1 (H, W, 3) as CIELab (D50) by Little CMS."""
    return lab_transform(True, rgb, rgb.shape[0] * rgb.shape[1])


def lab_shown(lab):
    """CIELab (D50) as sRGB within 0 to 1 by Little CMS."""
    return np.clip(lab_transform(False, lab, lab.shape[0] * lab.shape[1]), 0.0, 1.0)


def lab_of(rgb):
    """sRGB within 0 to 1 as CIELab (D65)."""
    linear = np.where(rgb <= 0.04045, rgb / 12.92, ((rgb + 0.055) / 1.055) ** 2.4)
    m = np.array([[0.4124, 0.3576, 0.1805], [0.2126, 0.7152, 0.0722], [0.0193, 0.1192, 0.9505]])
    xyz = linear @ m.T / np.array([0.95047, 1.0, 1.08883])
    f = np.where(xyz > (6 / 29) ** 3, np.cbrt(xyz), xyz / (3 * (6 / 29) ** 2) + 4 / 29)
    return np.stack([116 * f[..., 1] - 16, 500 * (f[..., 0] - f[..., 1]), 200 * (f[..., 1] - f[..., 2])], axis=-1)


# --- Readers -------------------------------------------------------------

def png_read(data):
    """(values within 0 to 1 as (H, W, channels), bits, profile bytes,
    colour channels)."""
    from PIL import Image
    bits, colour_type = data[24], data[25]
    channels = {0: 1, 2: 3, 3: 3, 4: 2, 6: 4}[colour_type]
    image = Image.open(io.BytesIO(data))
    icc = image.info.get('icc_profile')
    if bits == 16:
        mode = {1: 'GRAY', 2: 'RGBA', 3: 'RGB', 4: 'RGBA'}[channels]
        raw = subprocess.run(['/usr/bin/convert', 'png:-', '-endian', 'MSB', '-depth', '16', mode + ':-'],
                             input=data, capture_output=True, check=True).stdout
        values = np.frombuffer(raw, dtype='>u2').reshape(image.size[1], image.size[0], -1) / 65535.0
        if channels == 2:
            values = values[..., [0, 3]]
        return values, 16, icc, 1 if channels <= 2 else 3
    values = np.asarray(image).astype(np.float64) / 255.0
    return (values[..., None] if values.ndim == 2 else values), bits, icc, 1 if channels <= 2 else 3


def hdr_read(path):
    """A Radiance file's floats (H, W, 3), decoded as Radiance decodes
    them: (byte + 0.5) * 2^(exponent - 136), run-length rows or flat."""
    with open(path, 'rb') as f:
        data = f.read()
    at = 0
    while True:
        end = data.index(b'\n', at)
        line, at = data[at:end], end + 1
        size = re.match(rb'-Y (\d+) \+X (\d+)$', line)
        if size:
            break
    height, width = int(size[1]), int(size[2])
    rgbe = np.zeros((height, width, 4), np.uint8)
    for y in range(height):
        if 8 <= width < 32768 and data[at] == 2 and data[at + 1] == 2:
            at += 4
            for c in range(4):
                x = 0
                while x < width:
                    n = data[at]
                    at += 1
                    if n > 128:
                        rgbe[y, x:x + n - 128, c] = data[at]
                        at += 1
                        x += n - 128
                    else:
                        rgbe[y, x:x + n, c] = np.frombuffer(data[at:at + n], np.uint8)
                        at += n
                        x += n
        else:
            rgbe[y] = np.frombuffer(data[at:at + 4 * width], np.uint8).reshape(width, 4)
            at += 4 * width
    e = rgbe[..., 3].astype(int)
    scale = np.where(e > 0, np.ldexp(1.0, e - 136), 0.0)
    return np.where(e[..., None] > 0, (rgbe[..., :3] + 0.5) * scale[..., None], 0.0)


def read_output(path, extension):
    from PIL import Image
    if extension == 'png':
        with open(path, 'rb') as f:
            return png_read(f.read())
    if extension == 'odi':
        return png_read(zipfile.ZipFile(path).read('Background.png'))
    if extension == 'svg':
        with open(path) as f:
            pictures = re.findall(r'data:image/png;base64,([A-Za-z0-9+/=]+)', f.read())
        return png_read(base64.b64decode(pictures[0]))
    if extension == 'tif':
        import tifffile
        with tifffile.TiffFile(path) as t:
            page = t.pages[0]
            samples = page.asarray()
            icc = page.tags.get(34675)
            top = {np.dtype(np.uint8): 255.0, np.dtype(np.uint16): 65535.0}.get(samples.dtype, 1.0)
            bits = {255.0: 8, 65535.0: 16}.get(top, 32)
            values = samples.astype(np.float64) / top
            colours = {1: 1, 2: 3, 5: 4}[int(page.photometric)]
            return (values[..., None] if values.ndim == 2 else values), bits, icc.value if icc else None, colours
    if extension == 'hdr':
        return hdr_read(path), 32, None, 3
    if extension in ('webp', 'bmp', 'tga'):
        image = Image.open(path)
        values = np.asarray(image).astype(np.float64) / 255.0
        return ((values[..., None] if values.ndim == 2 else values), 8, image.info.get('icc_profile'),
                1 if image.mode in ('L', 'LA') else 3)
    raise ValueError(extension)


def expected_bits(extension, source_bits):
    if extension in ('tif', 'psd'):
        return source_bits
    if extension == 'hdr':
        return 32
    if extension in ('png', 'odi', 'svg', 'pdf'):
        return 8 if source_bits == 8 else 16
    return 8


def judge_one(source, output, extension, cmyk):
    import tifffile
    with tifffile.TiffFile(source) as t:
        page = t.pages[0]
        samples = page.asarray()
        icc = page.tags.get(34675)
        icc = icc.value if icc else None
        extra = len(page.extrasamples)
        if int(page.photometric) == 3:
            # A palette's colours, of 8 bits.
            samples = np.round(np.moveaxis(page.colormap[:, samples], 0, -1) / 257.0).astype(np.uint8)
        elif samples.dtype == bool:
            samples = samples.astype(np.uint8) * 255
    top = {np.dtype(np.uint8): 255.0, np.dtype(np.uint16): 65535.0}.get(samples.dtype, 1.0)
    source_bits = {255.0: 8, 65535.0: 16}.get(top, 32)
    values = samples.astype(np.float64) / top
    if values.ndim == 2:
        values = values[..., None]
    colours, alpha = values[..., :values.shape[2] - extra], values[..., values.shape[2] - extra:]
    if colours.shape[2] == 4 and icc is None:
        with open(cmyk, 'rb') as f:
            icc = f.read()
    want_bits = expected_bits(extension, source_bits)
    if extension == 'pdf':
        listing = subprocess.run(['pdfimages', '-list', output], capture_output=True, text=True).stdout.splitlines()
        depths = [int(line.split()[7]) for line in listing[2:]]
        if any(d != want_bits for d in depths):
            return False, 'the PDF pictures are of %s bits, not %d' % (depths, want_bits)
        return True, ''
    if extension == 'psd':
        from psd_tools import PSDImage
        depth = PSDImage.open(output).depth
        return (depth == want_bits, '' if depth == want_bits else 'a PSD of depth %d, not %d' % (depth, want_bits))
    got, bits, out_icc, out_colours = read_output(output, extension)
    if bits != want_bits:
        return False, 'stored in %d bits, not %d' % (bits, want_bits)
    out_alpha = got.shape[2] > out_colours
    if extra:
        if not out_alpha:
            return False, 'the alpha is lost'
        step = 1.0 / (255.0 if bits == 8 else 65535.0)
        off = np.abs(got[..., -1:] - alpha).max()
        if off > step * 1.01:
            return False, 'the alpha is %.2f steps off' % (off / step)
        got = got[..., :-1]
    shown_out = srgb_shown(got, out_icc)
    shown_in = srgb_shown(colours, icc)
    distance = np.sqrt(((lab_of(shown_out) - lab_of(shown_in)) ** 2).sum(axis=2))
    limit = 1.0 if colours.shape[2] < 4 else 2.0
    if distance.max() > limit:
        y, x = np.unravel_index(distance.argmax(), distance.shape)
        return False, ('shown through its %s, %.2f CIE76 off the source (pixel %d, %d: %s for %s)' %
                       ('profile' if out_icc else 'lack of a profile', distance.max(), x, y,
                        np.round(shown_out[y, x] * 255, 1).tolist(), np.round(shown_in[y, x] * 255, 1).tolist()))
    return True, ''


def judge(manifest, cmyk):
    with open(manifest) as f:
        for line in f:
            source, output, extension = line.rstrip('\n').split('\t')
            try:
                ok, why = judge_one(source, output, extension, cmyk)
            except Exception as e:  # a reader's refusal is a finding too
                ok, why = False, 'not read: %s' % e
            print(json.dumps({'output': output, 'ok': ok, 'why': why}))


MODELS = {0: 'grey', 1: 'grey', 2: 'rgb', 3: 'rgb', 5: 'cmyk', 8: 'lab'}


def tiff_profile(path):
    """A TIFF's profile bytes (None without one) and colour model."""
    import tifffile
    with tifffile.TiffFile(path) as t:
        page = t.pages[0]
        icc = page.tags.get(34675)
        return (bytes(icc.value) if icc else None), MODELS[int(page.photometric)]


def lab_samples(path):
    """A CIELab TIFF's samples as L* a* b*."""
    import tifffile
    samples = tifffile.imread(path)
    if samples.dtype == np.uint8:
        return np.stack([samples[..., 0] / 2.55, samples[..., 1].view(np.int8).astype(float),
                         samples[..., 2].view(np.int8).astype(float)], axis=-1)
    return np.stack([samples[..., 0] / 655.35, samples[..., 1].view(np.int16) / 256.0,
                     samples[..., 2].view(np.int16) / 256.0], axis=-1)


def output_profile(path, extension):
    """The profile bytes an output carries (None without one) and the
    colour model of its samples; None for a format that keeps no profile
    (an SVG's PNG pictures carry the built-in sRGB where they hold its
    colours, and none else)."""
    from PIL import Image
    if extension in ('tif', 'rt'):
        return tiff_profile(path)
    if extension in ('png', 'odi'):
        if extension == 'odi':
            data = zipfile.ZipFile(path).read('Background.png')
        else:
            with open(path, 'rb') as f:
                data = f.read()
        return Image.open(io.BytesIO(data)).info.get('icc_profile'), 'grey' if data[25] in (0, 4) else 'rgb'
    if extension in ('jpg', 'webp'):
        image = Image.open(path)
        return image.info.get('icc_profile'), {'L': 'grey', 'CMYK': 'cmyk'}.get(image.mode, 'rgb')
    if extension in ('psd', 'psb'):
        from psd_tools import PSDImage
        from psd_tools.constants import Resource
        psd = PSDImage.open(path)
        model = {1: 'grey', 3: 'rgb', 4: 'cmyk', 9: 'lab'}.get(int(psd.color_mode), '?')
        return psd.image_resources.get_data(Resource.ICC_PROFILE), model
    return None


def judge_profile_row(source, output, extension, told, cmyk):
    icc, model = tiff_profile(source)
    carried = output_profile(output, extension)
    if told and carried is not None and icc is not None and carried[0] == icc:
        return False, 'the save says the profile is not kept, and the file carries it'
    if carried is not None and carried[1] == model and model != 'lab' and not told:
        out_icc = carried[0]
        if icc is not None or model == 'grey':
            if (out_icc or b'') != (icc or b''):
                return False, ('carries %s, not the %d bytes of the source\'s profile' %
                               ('a profile of %d bytes' % len(out_icc) if out_icc else 'no profile', len(icc or b'')))
        elif not out_icc or out_icc[16:20] != {'rgb': b'RGB ', 'cmyk': b'CMYK'}[model]:
            return False, 'carries no %s profile for a source without one' % model
    if extension == 'jpg':
        return True, ''
    if model == 'lab':
        if extension in ('rt', 'tif'):
            import tifffile
            same = np.array_equal(tifffile.imread(source), tifffile.imread(output))
            return same, '' if same else 'the Lab samples are not the source\'s'
        if extension in ('psd', 'psb', 'pdf'):
            return True, ''
        got, bits, out_icc, colours = read_output(output, extension)
        shown_out = srgb_shown(np.clip(got[..., :colours], 0.0, 1.0), out_icc)
        distance = np.sqrt(((lab_of(shown_out) - lab_of(lab_shown(lab_samples(source)))) ** 2).sum(axis=2))
        if distance.max() > 1.0:
            return False, 'shown through its %s, %.2f CIE76 off the Lab source' % (
                'profile' if out_icc else 'lack of a profile', distance.max())
        return True, ''
    return judge_one(source, output, {'rt': 'tif', 'psb': 'psd'}.get(extension, extension), cmyk)


def judge_profiles(manifest, cmyk):
    with open(manifest) as f:
        for line in f:
            source, output, extension, told = line.rstrip('\n').split('\t')
            try:
                ok, why = judge_profile_row(source, output, extension, told == '1', cmyk)
            except Exception as e:  # a reader's refusal is a finding too
                ok, why = False, 'not read: %s' % e
            print(json.dumps({'output': output, 'ok': ok, 'why': why}))


def run(arguments):
    done = subprocess.run(arguments, capture_output=True)
    return (done.returncode, done.stdout.decode('utf-8', 'replace'), done.stderr.decode('utf-8', 'replace'))


def lines_of(text):
    return [line.strip() for line in text.splitlines() if line.strip()]


def psd_complaints(path):
    import warnings
    from psd_tools import PSDImage
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter('always')
        try:
            PSDImage.open(path).composite()
        except Exception as e:  # a refusal is a complaint
            return ['psd-tools: %s: %s' % (type(e).__name__, e)]
    return ['psd-tools: %s' % w.message for w in caught]


def validate(manifest):
    with open(manifest) as f:
        files = [line.rstrip('\n') for line in f if line.strip()]
    complaints = {path: [] for path in files}
    exif_kinds = ('jpg', 'tif', 'png', 'webp', 'psd', 'psb')
    checked = [path for path in files if path.rsplit('.', 1)[1] in exif_kinds]
    if checked:
        code, out, err = run(['exiftool', '-validate', '-warning', '-error', '-a', '-s', '-s', '-s'] + checked)
        current = checked[0] if len(checked) == 1 else None
        for line in out.splitlines():
            if line.startswith('======== '):
                current = line[9:]
            elif current is not None and line.strip() and not line.startswith(' ') and \
                    not re.match(r'^(\d+ (Errors?|Warnings?)|OK)', line):
                complaints[current].append('exiftool: ' + line.strip())
    for path in files:
        kind = path.rsplit('.', 1)[1]
        found = complaints[path]
        if kind == 'tif':
            for tool in (['tiffinfo', '-D'], ['tiffdump']):
                code, out, err = run(tool + [path])
                found += ['%s: %s' % (tool[0], line) for line in lines_of(err)]
                if code:
                    found.append('%s: exit %d' % (tool[0], code))
        elif kind == 'png':
            code, out, err = run(['pngcheck', '-v', path])
            if code:
                found += ['pngcheck: ' + line for line in lines_of(out + err) if 'OK' not in line][-3:]
        elif kind == 'webp':
            code, out, err = run(['webpinfo', path])
            found += ['webpinfo: ' + line for line in lines_of(out + err) if ('arning' in line or 'rror' in line) and 'No error' not in line]
            if code:
                found.append('webpinfo: exit %d' % code)
        elif kind == 'jpg':
            code, out, err = run(['djpeg', '-outfile', os.devnull, path])
            found += ['djpeg: ' + line for line in lines_of(err)]
            if code:
                found.append('djpeg: exit %d' % code)
        elif kind in ('psd', 'psb'):
            found += psd_complaints(path)
        elif kind == 'pdf':
            code, out, err = run(['pdfinfo', path])
            found += ['pdfinfo: ' + line for line in lines_of(err)]
            if code:
                found.append('pdfinfo: exit %d' % code)
        print(json.dumps({'file': path, 'complaints': found}))


if __name__ == '__main__':
    if sys.argv[1] == 'make':
        make(sys.argv[2])
    elif sys.argv[1] == 'make-profiles':
        make_profiles(sys.argv[2])
    elif sys.argv[1] == 'judge-profiles':
        judge_profiles(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == 'validate':
        validate(sys.argv[2])
    else:
        judge(sys.argv[2], sys.argv[3])
