#!/usr/bin/python3
# Reads the files a test wrote with every outside reader it names, in one
# run: each line of the manifest (the first argument) is a file's path and
# the readers to try, separated by tabs. For each file and reader the
# decoded samples go to "<path>.<reader>" (chunky rows of pixels, native
# little-endian samples) and one JSON line to standard output: the file,
# the reader, whether it read the file, its complaint, and what it says
# of the picture (mode, shape, sample type, facts such as interlacing).
#
# Readers: tifffile; tifftags (tifffile's reading of the first page's
# tags, no samples, with the first entry of JPEGTables' first quantisation
# table); libtiff (every row of every sample plane decoded by libtiff
# itself, TIFFReadScanline through ctypes); tiff2rgba (libtiff's RGBA
# picture); tiffinfo (tiffinfo -D's complaints, and what it prints of the
# first directory's compression, planar configuration and rows per strip,
# no samples); pillow (palette pictures as RGBA); magick (ImageMagick's
# RGBA, 8 bits, Radiance's values as they are); magick-native (ImageMagick's reading of the first picture
# in its own channels, grey, RGB or CMYK with alpha where it finds alpha, 16
# bits); magick-quality (ImageMagick's JPEG quality estimate); djpeg (RGB
# or grey, its warnings); dwebp (RGBA); pdftoppm (the page at 72 dpi on
# white, RGB); qpdf (qpdf --check); markers (a JPEG's marker segments, no
# samples); chunks (a PNG's chunk types, no samples); icc (the ICC profile
# Pillow reads from the first picture, as bytes; none: no samples);
# magick-icc (the profile ImageMagick takes out of the first picture);
# libpng (an 8-bit PNG's samples as libpng's simplified reading API gives
# them, in the file's own channels, a palette expanded);
# rsvg (an SVG as rsvg-convert draws it, RGBA); qpdf-image (the first
# picture of a PDF as qpdf decodes its stream, in its own channels).

import ctypes
import ctypes.util
import json
import subprocess
import sys

import numpy as np


def run(args):
    return subprocess.run(args, capture_output=True, timeout=60)


def tifffile_read(path):
    import tifffile
    with tifffile.TiffFile(path) as t:
        page = t.pages[0]
        a = page.asarray()
        if page.planarconfig == 2 and a.ndim == 3 and page.samplesperpixel > 1:
            a = np.moveaxis(a, 0, -1)
        return a, {}


def first_quantisation_entry(tables):
    # The first value of the first DQT table of a JPEG stream; -1 without one.
    at = tables.find(b'\xff\xdb')
    if at < 0 or at + 6 > len(tables):
        return -1
    precision = tables[at + 4] >> 4
    return tables[at + 5] if precision == 0 else int.from_bytes(tables[at + 5:at + 7], 'big')


def tifftags_read(path):
    import tifffile
    with tifffile.TiffFile(path) as t:
        page = t.pages[0]
        tables = page.tags.get(347)
        return None, {'compression': int(page.compression), 'planar': int(page.planarconfig),
                      'samples': int(page.samplesperpixel), 'bits': int(page.bitspersample),
                      'extrasamples': [int(e) for e in page.extrasamples], 'byteorder': t.byteorder,
                      'rowsperstrip': int(page.tags[278].value) if 278 in page.tags else -1,
                      'quantisation': first_quantisation_entry(bytes(tables.value)) if tables else -1}


libtiff = None


def libtiff_read(path):
    global libtiff
    import tifffile
    if libtiff is None:
        libtiff = ctypes.CDLL(ctypes.util.find_library('tiff') or 'libtiff.so.6')
        libtiff.TIFFOpen.restype = ctypes.c_void_p
        libtiff.TIFFOpen.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
        libtiff.TIFFClose.argtypes = [ctypes.c_void_p]
        libtiff.TIFFReadScanline.restype = ctypes.c_int
        libtiff.TIFFReadScanline.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint16]
        libtiff.TIFFScanlineSize.restype = ctypes.c_ssize_t
        libtiff.TIFFScanlineSize.argtypes = [ctypes.c_void_p]
    with tifffile.TiffFile(path) as t:
        page = t.pages[0]
        w, h, s = page.imagewidth, page.imagelength, page.samplesperpixel
        dtype = np.dtype(page.dtype).newbyteorder('=')
        planar = page.planarconfig == 2
        ycbcr_jpeg = page.compression == 7 and page.photometric == 6
    tif = libtiff.TIFFOpen(path.encode(), b'r')
    if not tif:
        raise RuntimeError('TIFFOpen failed')
    try:
        if ycbcr_jpeg:
            # JPEG's YCbCr rows as RGB (TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB).
            libtiff.TIFFSetField(ctypes.c_void_p(tif), ctypes.c_uint32(65538), ctypes.c_int(1))
        size = libtiff.TIFFScanlineSize(tif)
        buf = ctypes.create_string_buffer(size)
        out = np.zeros((h, w, s), dtype)
        for plane in range(s if planar else 1):
            for y in range(h):
                if libtiff.TIFFReadScanline(tif, buf, y, plane) != 1:
                    raise RuntimeError('row %d of plane %d' % (y, plane))
                row = np.frombuffer(buf.raw, dtype)
                if planar:
                    out[y, :, plane] = row[:w]
                else:
                    out[y] = row[:w * s].reshape(w, s)
    finally:
        libtiff.TIFFClose(tif)
    return out, {}


def tiff2rgba_read(path):
    import tifffile
    r = run(['tiff2rgba', '-c', 'none', path, path + '.rgba.tif'])
    if r.returncode != 0 or r.stderr:
        raise RuntimeError(r.stderr.decode(errors='replace').strip() or 'exit %d' % r.returncode)
    return tifffile.imread(path + '.rgba.tif', key=0), {}


def tiffinfo_read(path):
    r = run(['tiffinfo', '-D', path])
    complaints = r.stderr.decode(errors='replace').strip()
    if r.returncode != 0 or complaints:
        raise RuntimeError(complaints or 'exit %d' % r.returncode)
    first = r.stdout.decode(errors='replace').split('=== TIFF directory 1')[0]
    info = {}
    for line in first.split('\n'):
        key, _, value = line.strip().partition(': ')
        if key in ('Compression Scheme', 'Planar Configuration', 'Rows/Strip'):
            info[key] = value
    return None, info


def pillow_read(path):
    from PIL import Image
    with Image.open(path) as im:
        im.load()
        info = {'mode': im.mode, 'format': im.format}
        if im.mode in ('P', 'PA', '1'):
            im = im.convert('RGBA')
        for key in ('interlace', 'dpi', 'compression'):
            if key in im.info:
                v = im.info[key]
                info[key] = [float(x) for x in v] if isinstance(v, tuple) else v
        return np.asarray(im), info


def magick_read(path):
    # Radiance's values as they are, not as linear light to be encoded.
    raw = ['-set', 'colorspace', 'sRGB'] if path.endswith('.hdr') else []
    r = run(['convert', path] + raw + ['-depth', '8', 'rgba:-'])
    if r.returncode != 0:
        raise RuntimeError(r.stderr.decode(errors='replace').strip())
    return np.frombuffer(r.stdout, np.uint8), {}


def picture_kind(path):
    # The colour space and alpha of the first picture: a TIFF's by its
    # tags (what ImageMagick takes from them), any other file's as
    # ImageMagick's identify says.
    if path.endswith('.tif'):
        import tifffile
        with tifffile.TiffFile(path) as t:
            page = t.pages[0]
            space = {1: 'Gray', 2: 'sRGB', 6: 'sRGB', 5: 'CMYK'}.get(int(page.photometric), str(page.photometric))
            return space, len(page.extrasamples) > 0
    r = run(['identify', '-format', '%[colorspace] %A\n', path + '[0]'])
    if r.returncode != 0:
        raise RuntimeError(r.stderr.decode(errors='replace').strip())
    space, alpha = r.stdout.decode().split()[:2]
    return space, alpha.lower() in ('true', 'blend')


def magick_native_read(path):
    space, alpha = picture_kind(path)
    layout = {'Gray': 'rgba' if alpha else 'gray', 'sRGB': 'rgba' if alpha else 'rgb',
              'CMYK': 'cmyka' if alpha else 'cmyk'}.get(space)
    if layout is None:
        raise RuntimeError('colour space ' + space)
    r = run(['convert', path + '[0]', '-endian', 'LSB', '-depth', '16', layout + ':-'])
    if r.returncode != 0:
        raise RuntimeError(r.stderr.decode(errors='replace').strip())
    samples = np.frombuffer(r.stdout, '<u2')
    if space == 'Gray' and alpha:
        samples = samples.reshape(-1, 4)[:, [0, 3]]
    return samples, {'colorspace': space, 'alpha': alpha}


def markers_read(path):
    data = open(path, 'rb').read()
    found, at = [], 2
    while at + 4 <= len(data) and data[at] == 0xFF:
        marker = data[at + 1]
        found.append(marker)
        if marker == 0xDA:
            break
        at += 2 + int.from_bytes(data[at + 2:at + 4], 'big')
    return None, {'markers': found}


def chunks_read(path):
    data = open(path, 'rb').read()
    found, at = [], 8
    while at + 8 <= len(data):
        length = int.from_bytes(data[at:at + 4], 'big')
        found.append(data[at + 4:at + 8].decode('latin-1'))
        at += 12 + length
    return None, {'chunks': found}


def magick_quality_read(path):
    r = run(['identify', '-format', '%Q', path])
    if r.returncode != 0:
        raise RuntimeError(r.stderr.decode(errors='replace').strip())
    return None, {'quality': int(r.stdout.decode().strip())}


def netpbm(data):
    # P5, P6 or P7 (PAM) as written by djpeg and dwebp.
    if data[:2] == b'P7':
        head, _, rest = data.partition(b'ENDHDR\n')
        fields = dict(line.split(b' ', 1) for line in head.split(b'\n')[1:] if b' ' in line)
        w, h, depth = int(fields[b'WIDTH']), int(fields[b'HEIGHT']), int(fields[b'DEPTH'])
        return np.frombuffer(rest, np.uint8)[:w * h * depth].reshape(h, w, depth)
    parts, pos = [], 2
    while len(parts) < 3:
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        parts.append(int(data[pos:end]))
        pos = end
    w, h, _ = parts
    depth = 3 if data[:2] == b'P6' else 1
    return np.frombuffer(data[pos + 1:], np.uint8)[:w * h * depth].reshape(h, w, depth)


def djpeg_read(path):
    r = run(['djpeg', '-pnm', path])
    if r.returncode != 0 or r.stderr:
        raise RuntimeError(r.stderr.decode(errors='replace').strip() or 'exit %d' % r.returncode)
    return netpbm(r.stdout), {}


def dwebp_read(path):
    r = run(['dwebp', '-pam', path, '-o', path + '.pam'])
    if r.returncode != 0:
        raise RuntimeError(r.stderr.decode(errors='replace').strip())
    with open(path + '.pam', 'rb') as pam:
        return netpbm(pam.read()), {}


def pdftoppm_read(path):
    from PIL import Image
    r = run(['pdftoppm', '-png', '-r', '72', '-singlefile', path, path + '.page'])
    if r.returncode != 0 or r.stderr:
        raise RuntimeError(r.stderr.decode(errors='replace').strip() or 'exit %d' % r.returncode)
    with Image.open(path + '.page.png') as im:
        return np.asarray(im.convert('RGB')), {}


def icc_read(path):
    from PIL import Image
    with Image.open(path) as im:
        icc = im.info.get('icc_profile')
        return (np.frombuffer(icc, np.uint8) if icc else None), {'profile': bool(icc)}


def magick_icc_read(path):
    r = run(['convert', path + '[0]', 'icc:-'])
    # ImageMagick says "no color profile is available" for a file without.
    icc = r.stdout if r.returncode == 0 else b''
    return (np.frombuffer(icc, np.uint8) if icc else None), {'profile': bool(icc)}


libpng = None


class PngImage(ctypes.Structure):
    # png_image of png.h (libpng 1.6), PNG_IMAGE_VERSION 1.
    _fields_ = [('opaque', ctypes.c_void_p), ('version', ctypes.c_uint32), ('width', ctypes.c_uint32),
                ('height', ctypes.c_uint32), ('format', ctypes.c_uint32), ('flags', ctypes.c_uint32),
                ('colormap_entries', ctypes.c_uint32), ('warning_or_error', ctypes.c_uint32),
                ('message', ctypes.c_char * 64)]


def libpng_read(path):
    global libpng
    if libpng is None:
        libpng = ctypes.CDLL(ctypes.util.find_library('png16') or 'libpng16.so.16')
        libpng.png_image_begin_read_from_file.argtypes = [ctypes.POINTER(PngImage), ctypes.c_char_p]
        libpng.png_image_finish_read.argtypes = [ctypes.POINTER(PngImage), ctypes.c_void_p, ctypes.c_void_p,
                                                 ctypes.c_int32, ctypes.c_void_p]
        libpng.png_image_free.argtypes = [ctypes.POINTER(PngImage)]
    image = PngImage()
    image.version = 1
    if not libpng.png_image_begin_read_from_file(ctypes.byref(image), path.encode()):
        raise RuntimeError(image.message.decode(errors='replace'))
    try:
        # The file's channels at 8 bits (the flag 4 would ask for linear
        # 16-bit samples, 8 for a colour map).
        image.format &= ~(4 | 8)
        channels = (3 if image.format & 2 else 1) + (1 if image.format & 1 else 0)
        out = np.zeros((image.height, image.width, channels), np.uint8)
        if not libpng.png_image_finish_read(ctypes.byref(image), None, out.ctypes.data, 0, None):
            raise RuntimeError(image.message.decode(errors='replace'))
        return out, {'channels': channels, 'warning': image.message.decode(errors='replace')}
    finally:
        libpng.png_image_free(ctypes.byref(image))


def rsvg_read(path):
    from PIL import Image
    r = run(['rsvg-convert', path, '-o', path + '.drawn.png'])
    if r.returncode != 0:
        raise RuntimeError(r.stderr.decode(errors='replace').strip() or 'exit %d' % r.returncode)
    with Image.open(path + '.drawn.png') as im:
        return np.asarray(im.convert('RGBA')), {}


def qpdf_image_read(path):
    # The first image of the PDF as qpdf decodes its stream, in the image's
    # own colour space and depth (poppler's pdfimages turns 16-bit samples
    # near white into 0).
    import base64
    r = run(['qpdf', '--json=2', '--json-key=qpdf', '--json-stream-data=inline', '--decode-level=generalized', path])
    if r.returncode != 0:
        raise RuntimeError(r.stderr.decode(errors='replace').strip())
    objects = json.loads(r.stdout)['qpdf'][1]
    keys = sorted((k for k in objects if k.startswith('obj:')), key=lambda k: int(k.split()[0][4:]))
    masks = {objects[k]['stream']['dict'].get('/SMask') for k in keys if 'stream' in objects[k]}
    for key in keys:
        stream = objects[key].get('stream')
        if not stream or stream['dict'].get('/Subtype') != '/Image' or key[4:] in masks:
            continue
        d = stream['dict']
        if d.get('/ColorSpace') not in ('/DeviceGray', '/DeviceRGB', '/DeviceCMYK'):
            continue
        channels = {'/DeviceGray': 1, '/DeviceRGB': 3, '/DeviceCMYK': 4}[d['/ColorSpace']]
        bits = d['/BitsPerComponent']
        data = base64.b64decode(stream['data'])
        samples = np.frombuffer(data, '>u2' if bits == 16 else np.uint8).reshape(d['/Height'], d['/Width'], channels)
        mode = {1: 'I;16' if bits == 16 else 'L', 3: 'RGB', 4: 'CMYK'}[channels]
        return samples.astype('<u2' if bits == 16 else np.uint8), {'mode': mode, 'bits': bits}
    raise RuntimeError('no image')


def qpdf_read(path):
    r = run(['qpdf', '--check', path])
    if r.returncode != 0:
        raise RuntimeError((r.stdout + r.stderr).decode(errors='replace').strip())
    return None, {}


READERS = {
    'tifffile': tifffile_read, 'tifftags': tifftags_read, 'libtiff': libtiff_read, 'tiff2rgba': tiff2rgba_read, 'tiffinfo': tiffinfo_read,
    'pillow': pillow_read, 'magick': magick_read, 'magick-native': magick_native_read,
    'magick-quality': magick_quality_read, 'djpeg': djpeg_read, 'dwebp': dwebp_read, 'pdftoppm': pdftoppm_read,
    'qpdf': qpdf_read, 'markers': markers_read, 'chunks': chunks_read, 'icc': icc_read,
    'magick-icc': magick_icc_read, 'rsvg': rsvg_read, 'qpdf-image': qpdf_image_read, 'libpng': libpng_read,
}


def main():
    for line in open(sys.argv[1], encoding='utf-8'):
        fields = line.rstrip('\n').split('\t')
        path = fields[0]
        for reader in fields[1:]:
            report = {'file': path, 'reader': reader, 'ok': False, 'error': '', 'info': {}}
            try:
                samples, info = READERS[reader](path)
                report['ok'] = True
                report['info'] = info
                if samples is not None:
                    samples = np.ascontiguousarray(samples)
                    report['shape'] = list(samples.shape)
                    report['dtype'] = samples.dtype.str[1:]
                    samples.astype(samples.dtype.newbyteorder('<')).tofile(path + '.' + reader)
            except Exception as failure:  # every reader's failure is a finding
                report['error'] = '%s: %s' % (type(failure).__name__, failure)
            print(json.dumps(report), flush=True)


main()
