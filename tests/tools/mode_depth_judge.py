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
    if extension in ('webp', 'bmp', 'tga'):
        image = Image.open(path)
        values = np.asarray(image).astype(np.float64) / 255.0
        return ((values[..., None] if values.ndim == 2 else values), 8, image.info.get('icc_profile'),
                1 if image.mode in ('L', 'LA') else 3)
    raise ValueError(extension)


def expected_bits(extension, source_bits):
    if extension in ('tif', 'psd'):
        return source_bits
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
    elif sys.argv[1] == 'validate':
        validate(sys.argv[2])
    else:
        judge(sys.argv[2], sys.argv[3])
