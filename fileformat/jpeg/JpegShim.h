#pragma once

/* The C side of the JPEG structure: every libjpeg call that can fail runs
 * behind setjmp in C, so the library's fatal errors come back as a return
 * value of -1 (with the library's message in the error record) and never
 * unwind C++ frames. The library callbacks (source, destination and the
 * metadata segment readers) are C functions too; they reach the C++ owner
 * only through the pelor_jpeg_owner_* functions, which never throw.
 *
 * Warnings (corrupt or missing data) do not stop decoding: they are counted
 * and the first one is kept as text. Two warnings are about the header's
 * labels, not about the data: an unknown Adobe colour transform code (the
 * library then takes the components for YCbCr or YCCK) is kept apart as
 * text, and an unknown JFIF revision (the segment reads as revision 1's) is
 * dropped as the trace messages are. A source that ends early reads a fake
 * end-of-image marker and counts as having hit the end. A progressive stream
 * of more than PELOR_JPEG_MAX_SCANS scans is a fatal error ("Too many scans
 * in JPEG stream"): each scan costs a pass over the whole coefficient
 * buffer, so a small file could otherwise keep the decoder busy for hours. */

#include <stddef.h>
#include <stdio.h>
#include <setjmp.h>
#include <jpeglib.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PelorJpegError {
    struct jpeg_error_mgr pub;
    struct jpeg_progress_mgr progress; /* stops streams of too many scans */
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    char firstWarning[JMSG_LENGTH_MAX];
    int warnings;
    char transformWarning[JMSG_LENGTH_MAX]; /* empty without one */
} PelorJpegError;

typedef struct PelorJpegSource {
    struct jpeg_source_mgr pub;
    void* owner;
    int hitEnd; /* the source ran dry before the library was done */
    unsigned char buffer[4096];
} PelorJpegSource;

typedef struct PelorJpegDestination {
    struct jpeg_destination_mgr pub;
    void* owner;
    unsigned char buffer[4096];
} PelorJpegDestination;

#define PELOR_JPEG_MAX_SCANS 1000

/* Implemented by the C++ owner; none of them throws. */
long pelor_jpeg_owner_read(void* owner, unsigned char* data, long count); /* <= 0: end or error */
int pelor_jpeg_owner_seek(void* owner, long long position);
long long pelor_jpeg_owner_pos(void* owner);
int pelor_jpeg_owner_write(void* owner, const unsigned char* data, long count); /* 0 ok, -1 failed */
void pelor_jpeg_owner_segment(void* owner, int marker, const unsigned char* data, unsigned length);

/* Every function returns 0 on success and -1 after a fatal library error. */
int pelor_jpeg_create_decompress(j_decompress_ptr cinfo, PelorJpegError* error);
int pelor_jpeg_create_compress(j_compress_ptr cinfo, PelorJpegError* error);
void pelor_jpeg_install_source(j_decompress_ptr cinfo, PelorJpegSource* source, void* owner);
void pelor_jpeg_install_destination(j_compress_ptr cinfo, PelorJpegDestination* destination, void* owner);
/* Installs the segment readers (ICC with withProfile; Exif/XMP, comments and
 * Photoshop with withMetadata), then jpeg_read_header; *code gets its result. */
int pelor_jpeg_read_header(j_decompress_ptr cinfo, int withProfile, int withMetadata, int* code);
int pelor_jpeg_start_decompress(j_decompress_ptr cinfo);
int pelor_jpeg_read_scanline(j_decompress_ptr cinfo, unsigned char* row);
int pelor_jpeg_finish_decompress(j_decompress_ptr cinfo);
int pelor_jpeg_set_defaults(j_compress_ptr cinfo);
/* Quality with baseline tables, then 1 x 1 sampling of the first component. */
int pelor_jpeg_set_quality(j_compress_ptr cinfo, int quality);
int pelor_jpeg_start_compress(j_compress_ptr cinfo, int writeAllTables);
int pelor_jpeg_write_scanlines(j_compress_ptr cinfo, unsigned char** rows, unsigned count);
int pelor_jpeg_finish_compress(j_compress_ptr cinfo);
int pelor_jpeg_write_marker(j_compress_ptr cinfo, int marker, const unsigned char* data, unsigned length);
/* One APP2 "ICC_PROFILE" chunk: number and count bytes, then the data. */
int pelor_jpeg_write_icc_chunk(j_compress_ptr cinfo, int number, int count, const unsigned char* data,
                               unsigned length);

#ifdef __cplusplus
}
#endif
