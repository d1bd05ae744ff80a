/* libjpeg behind setjmp: the error exit formats the library's message and
 * jumps back to the wrapper that made the call, which returns -1. Only C
 * frames lie between a wrapper and the error exit. */

#include "fileformat/jpeg/JpegShim.h"

#include <jerror.h>

#include <string.h>

/* The JPEG process a frame marker the library does not decode names, or
 * null: lossless and hierarchical frames, and the markers only
 * hierarchical streams hold. */
static const char* pelor_unread_process(int code, int marker)
{
    /* The message code is tested before the marker, because the number passed in is a marker only
       for the two codes handled here. Any other code gets null. */
    if (code == JERR_SOF_UNSUPPORTED)
        switch (marker) {
        case 0xC3: return "lossless JPEG";
        case 0xC5: return "hierarchical JPEG (differential sequential)";
        case 0xC6: return "hierarchical JPEG (differential progressive)";
        case 0xC7: return "hierarchical JPEG (differential lossless)";
        case 0xCB: return "lossless arithmetic-coded JPEG";
        case 0xCD: return "hierarchical arithmetic-coded JPEG (differential sequential)";
        case 0xCE: return "hierarchical arithmetic-coded JPEG (differential progressive)";
        case 0xCF: return "hierarchical arithmetic-coded JPEG (differential lossless)";
        /* Other markers, such as 0xC8, get no process name, so the library's own message stands
           alone. */
        default: return 0;
        }
    if (code == JERR_UNKNOWN_MARKER && (marker == 0xDE || marker == 0xDF))
        return "hierarchical JPEG";
    return 0;
}

/* libjpeg requires that its error exit never return. The jump lands in whichever wrapper last
   called setjmp, so that wrapper must still be running. */
static void pelor_error_exit(j_common_ptr cinfo)
{
    /* The cast holds because pub is the first member of PelorJpegError; the source and destination
       records are reached from their own pub the same way. */
    PelorJpegError* error = (PelorJpegError*)cinfo->err;
    /* msg_parm is a union of numbers and a string, so i[0] may be meaningless here;
       pelor_unread_process looks at it only after matching the code. */
    const char* process = pelor_unread_process(error->pub.msg_code, error->pub.msg_parm.i[0]);
    error->pub.format_message(cinfo, error->message);
    if (process) {
        const size_t used = strlen(error->message);
        /* The added text takes 2 + 13 characters around the process name and 1 for the ending
           zero, 16 in all, so 20 leaves a little room. If it does not fit, the whole suffix is
           left out, never cut. */
        if (used + strlen(process) + 20 < sizeof error->message) {
            strcat(error->message, " (");
            strcat(error->message, process);
            strcat(error->message, " is not read)");
        }
    }
    longjmp(error->jump, 1);
}

/* Warnings are counted and the first is kept; trace messages are dropped.
 * The header's label warnings are no damage to the data (see the header).
 * Nothing is printed. */
static void pelor_emit_message(j_common_ptr cinfo, int level)
{
    PelorJpegError* error = (PelorJpegError*)cinfo->err;
    /* libjpeg passes -1 for a warning and 0 or more for trace messages. */
    if (level >= 0)
        return;
    if (error->pub.msg_code == JWRN_JFIF_MAJOR)
        return;
    /* Only the first of these is kept, and the return comes before both counters, so it never
       shows up as damaged data. */
    if (error->pub.msg_code == JWRN_ADOBE_XFORM) {
        if (error->transformWarning[0] == 0)
            error->pub.format_message(cinfo, error->transformWarning);
        return;
    }
    /* The text is formatted at once, since the library reuses the code and parameters for its next
       message. The test must come before the increment below, as a count of 0 marks the first
       warning. */
    if (error->warnings == 0)
        error->pub.format_message(cinfo, error->firstWarning);
    /* The count stops at the largest int, because a corrupt stream can warn without end and signed
       overflow is undefined. */
    if (error->warnings < 0x7FFFFFFF)
        ++error->warnings;
    /* The library's default emit_message keeps this count; as it is replaced here, the count has
       to be kept here too. */
    ++error->pub.num_warnings;
}

/* The library's default prints to stderr. */
static void pelor_output_message(j_common_ptr cinfo) { (void)cinfo; }

static void pelor_init_error(PelorJpegError* error)
{
    /* jpeg_std_error fills in every method, so the replacements must follow it. format_message
       stays the library's own. */
    jpeg_std_error(&error->pub);
    error->pub.error_exit = pelor_error_exit;
    error->pub.emit_message = pelor_emit_message;
    error->pub.output_message = pelor_output_message;
    error->message[0] = 0;
    error->firstWarning[0] = 0;
    error->warnings = 0;
    error->transformWarning[0] = 0;
}

static void pelor_scan_limit(j_common_ptr cinfo)
{
    PelorJpegError* error = (PelorJpegError*)cinfo->err;
    /* is_decompressor is checked before the cast, as the common struct may belong to a compressor.
       Scan 1000 still passes; scan 1001 jumps. */
    if (cinfo->is_decompressor && ((j_decompress_ptr)cinfo)->input_scan_number > PELOR_JPEG_MAX_SCANS) {
        /* The library has no message code for this limit, so the text is stored directly and the
           jump made without pelor_error_exit. */
        strcpy(error->message, "Too many scans in JPEG stream");
        longjmp(error->jump, 1);
    }
}

int pelor_jpeg_create_decompress(j_decompress_ptr cinfo, PelorJpegError* error)
{
    pelor_init_error(error);
    /* The error record and the jump must be in place before the create call, which already reports
       failures through them. */
    cinfo->err = &error->pub;
    if (setjmp(error->jump))
        return -1;
    /* The library compares the version number and struct size with its own and raises a fatal
       error if they differ. */
    jpeg_CreateDecompress(cinfo, 62, sizeof(struct jpeg_decompress_struct));
    memset(&error->progress, 0, sizeof error->progress);
    error->progress.progress_monitor = pelor_scan_limit;
    /* Set only now because jpeg_CreateDecompress clears the struct except for a few fields such as
       err. For the same reason a source must be installed after this function. */
    cinfo->progress = &error->progress;
    return 0;
}

int pelor_jpeg_create_compress(j_compress_ptr cinfo, PelorJpegError* error)
{
    pelor_init_error(error);
    cinfo->err = &error->pub;
    if (setjmp(error->jump))
        return -1;
    /* This clears the struct as well, so the destination is installed afterwards. */
    jpeg_CreateCompress(cinfo, 62, sizeof(struct jpeg_compress_struct));
    return 0;
}

/* ---- source ---- */

static void pelor_init_source(j_decompress_ptr cinfo)
{
    PelorJpegSource* source = (PelorJpegSource*)cinfo->src;
    pelor_jpeg_owner_seek(source->owner, 0);
    /* An empty buffer makes the library ask for data first, so nothing left from before the seek
       is used. */
    source->pub.bytes_in_buffer = 0;
    source->hitEnd = 0;
}

/* Always supplies at least one byte and returns TRUE, so the library never suspends and callers
   here need not check the result. A read error is treated like the end of the data. */
static boolean pelor_fill_input_buffer(j_decompress_ptr cinfo)
{
    PelorJpegSource* source = (PelorJpegSource*)cinfo->src;
    long n = pelor_jpeg_owner_read(source->owner, source->buffer, (long)sizeof source->buffer);
    source->pub.next_input_byte = source->buffer;
    if (n <= 0) {
        /* A fake end-of-image marker ends a stream that stops early. */
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        n = 2;
        source->hitEnd = 1;
    }
    source->pub.bytes_in_buffer = (size_t)n;
    return TRUE;
}

static void pelor_skip_input_data(j_decompress_ptr cinfo, long count)
{
    PelorJpegSource* source = (PelorJpegSource*)cinfo->src;
    if (count <= 0)
        return;
    /* Skips by reading on, not by seeking. With 1000 bytes buffered and full reads, a count of
       10000 falls to 9000, 4904 and 808 over three refills; then 808 bytes are passed over and
       3288 remain. */
    while (count > (long)source->pub.bytes_in_buffer) {
        count -= (long)source->pub.bytes_in_buffer;
        pelor_fill_input_buffer(cinfo);
        /* The fake marker is not skipped over: it ends the stream. */
        if (source->hitEnd)
            return;
    }
    source->pub.next_input_byte += count;
    source->pub.bytes_in_buffer -= (size_t)count;
}

static void pelor_term_source(j_decompress_ptr cinfo)
{
    PelorJpegSource* source = (PelorJpegSource*)cinfo->src;
    /* After the end was hit, the buffered bytes are the fake marker and not the owner's, so the
       subtraction below would give a wrong position. */
    if (source->hitEnd)
        return;
    /* Puts the owner just behind the last byte the library used: at position 8192 with 100 bytes
       unread, it goes to 8092. */
    pelor_jpeg_owner_seek(source->owner,
                          pelor_jpeg_owner_pos(source->owner) - (long long)source->pub.bytes_in_buffer);
}

/* The library keeps a pointer to source->pub, so the record must outlive its use by cinfo. The
   buffer is not cleared, as it is filled before it is read. */
void pelor_jpeg_install_source(j_decompress_ptr cinfo, PelorJpegSource* source, void* owner)
{
    memset(&source->pub, 0, sizeof source->pub);
    source->owner = owner;
    source->hitEnd = 0;
    source->pub.init_source = pelor_init_source;
    source->pub.fill_input_buffer = pelor_fill_input_buffer;
    source->pub.skip_input_data = pelor_skip_input_data;
    source->pub.resync_to_restart = jpeg_resync_to_restart;
    source->pub.term_source = pelor_term_source;
    cinfo->src = &source->pub;
}

/* ---- segment readers ---- */

static int pelor_next_byte(j_decompress_ptr cinfo)
{
    /* A refill gives at least one byte, so the decrement cannot wrap. Past the end this keeps
       returning bytes of the fake marker. */
    struct jpeg_source_mgr* source = cinfo->src;
    if (source->bytes_in_buffer == 0)
        pelor_fill_input_buffer(cinfo);
    --source->bytes_in_buffer;
    return *source->next_input_byte++;
}

/* Reads the 2-byte length L and the rest of the segment (max(L, 2) bytes in
 * all) and hands the payload to the owner. */
static boolean pelor_read_segment(j_decompress_ptr cinfo)
{
    unsigned char payload[65535];
    PelorJpegSource* source = (PelorJpegSource*)cinfo->src;
    /* The length is big-endian and counts its own two bytes: 0x01 0x0A is 266, a payload of 264.
       The bytes are read in separate statements to fix their order. */
    unsigned length = (unsigned)pelor_next_byte(cinfo) << 8;
    unsigned i;
    length |= (unsigned)pelor_next_byte(cinfo);
    length = length < 2 ? 0 : length - 2;
    for (i = 0; i < length; ++i)
        payload[i] = (unsigned char)pelor_next_byte(cinfo);
    /* A segment cut short is padded with fake marker bytes, so it is dropped. The payload lives on
       this stack frame and is valid only during the call. */
    if (!source->hitEnd)
        pelor_jpeg_owner_segment(source->owner, cinfo->unread_marker, payload, length);
    return TRUE;
}

/* withProfile also decides whether an image is required: with it, a stream holding only tables is
   a fatal error; without it, *code reports that case. After -1, *code has not been set. */
int pelor_jpeg_read_header(j_decompress_ptr cinfo, int withProfile, int withMetadata, int* code)
{
    PelorJpegError* error = (PelorJpegError*)cinfo->err;
    if (setjmp(error->jump))
        return -1;
    if (withProfile)
        jpeg_set_marker_processor(cinfo, JPEG_APP0 + 2, pelor_read_segment);
    if (withMetadata) {
        jpeg_set_marker_processor(cinfo, JPEG_APP0 + 1, pelor_read_segment);
        jpeg_set_marker_processor(cinfo, JPEG_COM, pelor_read_segment);
        jpeg_set_marker_processor(cinfo, JPEG_APP0 + 13, pelor_read_segment);
    }
    *code = jpeg_read_header(cinfo, withProfile ? TRUE : FALSE);
    return 0;
}

int pelor_jpeg_start_decompress(j_decompress_ptr cinfo)
{
    PelorJpegError* error = (PelorJpegError*)cinfo->err;
    /* The jump is set anew in each wrapper, because the frame an earlier one saved is gone once it
       has returned. */
    if (setjmp(error->jump))
        return -1;
    jpeg_start_decompress(cinfo);
    return 0;
}

int pelor_jpeg_read_scanline(j_decompress_ptr cinfo, unsigned char* row)
{
    PelorJpegError* error = (PelorJpegError*)cinfo->err;
    JSAMPROW rows[1];
    rows[0] = row;
    if (setjmp(error->jump))
        return -1;
    /* The source never suspends, so one row arrives per call. Past the last row the library only
       warns, leaving the row untouched, and the result is still 0. */
    jpeg_read_scanlines(cinfo, rows, 1);
    return 0;
}

int pelor_jpeg_finish_decompress(j_decompress_ptr cinfo)
{
    PelorJpegError* error = (PelorJpegError*)cinfo->err;
    if (setjmp(error->jump))
        return -1;
    /* Fails if rows remain unread; otherwise it ends through pelor_term_source, which repositions
       the owner. */
    jpeg_finish_decompress(cinfo);
    return 0;
}

/* ---- destination ---- */

static void pelor_init_destination(j_compress_ptr cinfo) { (void)cinfo; }

static boolean pelor_empty_output_buffer(j_compress_ptr cinfo)
{
    PelorJpegDestination* destination = (PelorJpegDestination*)cinfo->dest;
    /* The whole buffer is written whatever free_in_buffer says, as libjpeg's contract asks.
       ERREXIT leads through pelor_error_exit, so the running wrapper returns -1. */
    if (pelor_jpeg_owner_write(destination->owner, destination->buffer, (long)sizeof destination->buffer) != 0)
        ERREXIT(cinfo, JERR_FILE_WRITE);
    destination->pub.next_output_byte = destination->buffer;
    destination->pub.free_in_buffer = sizeof destination->buffer;
    return TRUE;
}

static void pelor_term_destination(j_compress_ptr cinfo)
{
    PelorJpegDestination* destination = (PelorJpegDestination*)cinfo->dest;
    /* With 4000 of 4096 bytes free, the last 96 are written; an empty buffer causes no write. */
    long waiting = (long)(sizeof destination->buffer - destination->pub.free_in_buffer);
    if (waiting > 0 && pelor_jpeg_owner_write(destination->owner, destination->buffer, waiting) != 0)
        ERREXIT(cinfo, JERR_FILE_WRITE);
}

void pelor_jpeg_install_destination(j_compress_ptr cinfo, PelorJpegDestination* destination, void* owner)
{
    memset(&destination->pub, 0, sizeof destination->pub);
    destination->owner = owner;
    destination->pub.init_destination = pelor_init_destination;
    destination->pub.empty_output_buffer = pelor_empty_output_buffer;
    destination->pub.term_destination = pelor_term_destination;
    /* The buffer is set up here and not in pelor_init_destination, so install the destination
       again for each image. */
    destination->pub.next_output_byte = destination->buffer;
    destination->pub.free_in_buffer = sizeof destination->buffer;
    cinfo->dest = &destination->pub;
}

int pelor_jpeg_set_defaults(j_compress_ptr cinfo)
{
    PelorJpegError* error = (PelorJpegError*)cinfo->err;
    if (setjmp(error->jump))
        return -1;
    /* The caller must have set the input colour space first. This also resets the quality, so it
       comes before pelor_jpeg_set_quality. */
    jpeg_set_defaults(cinfo);
    return 0;
}

int pelor_jpeg_set_quality(j_compress_ptr cinfo, int quality)
{
    PelorJpegError* error = (PelorJpegError*)cinfo->err;
    if (setjmp(error->jump))
        return -1;
    jpeg_set_quality(cinfo, quality, TRUE);
    /* Before the defaults are set there are no components and comp_info is null. */
    if (cinfo->num_components > 0) {
        /* The library's default for YCbCr is 2 x 2 for luma and 1 x 1 for chroma; making the first
           1 x 1 too keeps chroma at full resolution. */
        cinfo->comp_info[0].h_samp_factor = 1;
        cinfo->comp_info[0].v_samp_factor = 1;
    }
    return 0;
}

int pelor_jpeg_start_compress(j_compress_ptr cinfo, int writeAllTables)
{
    PelorJpegError* error = (PelorJpegError*)cinfo->err;
    if (setjmp(error->jump))
        return -1;
    jpeg_start_compress(cinfo, writeAllTables ? TRUE : FALSE);
    return 0;
}

int pelor_jpeg_write_scanlines(j_compress_ptr cinfo, unsigned char** rows, unsigned count)
{
    PelorJpegError* error = (PelorJpegError*)cinfo->err;
    if (setjmp(error->jump))
        return -1;
    /* The number of rows taken is not reported; rows beyond the image height are left out and the
       result is still 0. */
    jpeg_write_scanlines(cinfo, rows, count);
    return 0;
}

int pelor_jpeg_finish_compress(j_compress_ptr cinfo)
{
    PelorJpegError* error = (PelorJpegError*)cinfo->err;
    if (setjmp(error->jump))
        return -1;
    /* Writes what is left in the buffer, so a failed last write first shows here. */
    jpeg_finish_compress(cinfo);
    return 0;
}

int pelor_jpeg_write_marker(j_compress_ptr cinfo, int marker, const unsigned char* data, unsigned length)
{
    PelorJpegError* error = (PelorJpegError*)cinfo->err;
    if (setjmp(error->jump))
        return -1;
    /* The library accepts markers only after the start of compression and before the first row. */
    jpeg_write_marker(cinfo, marker, data, length);
    return 0;
}

int pelor_jpeg_write_icc_chunk(j_compress_ptr cinfo, int number, int count, const unsigned char* data,
                               unsigned length)
{
    /* The 11 letters and the ending zero fill the array; the zero is part of the identifier and is
       written too. */
    static const char identifier[12] = "ICC_PROFILE";
    PelorJpegError* error = (PelorJpegError*)cinfo->err;
    unsigned i;
    if (setjmp(error->jump))
        return -1;
    /* The 14 are 12 identifier bytes plus number and count. A marker holds at most 65533 bytes, so
       length may be at most 65519, and exactly the announced number of bytes must follow. */
    jpeg_write_m_header(cinfo, JPEG_APP0 + 2, length + 14);
    for (i = 0; i < 12; ++i)
        jpeg_write_m_byte(cinfo, identifier[i]);
    jpeg_write_m_byte(cinfo, number);
    jpeg_write_m_byte(cinfo, count);
    for (i = 0; i < length; ++i)
        jpeg_write_m_byte(cinfo, data[i]);
    return 0;
}
