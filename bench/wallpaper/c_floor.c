/* The floor of a wallpaper repair in plain C, independent of the program's own code (not a
 * test): libjpeg-turbo decodes the background to RGB, zlib deflates it at level 1 with the Up
 * filter and Z_RLE in one strip per processor (joined into one stream by sync flushes), and the
 * PNG is written beside the target, flushed with fdatasync and renamed over it. Nothing drawn.
 *
 *   wallpaper_c_floor BACKGROUND.jpeg OUTPUT.png
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h> /* before jpeglib.h, which uses FILE */

#include <jpeglib.h>
#include <pthread.h>
#include <sched.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

struct picture {
    /* Pixels are packed three bytes each with no row padding, so stride is width * 3. Once decoded
       they are only read, which lets the strip threads share them without a lock. */
    unsigned char* rgb;
    size_t stride;
    int width, height;
};

/* One thread's share of the rows. main fills the first four fields before starting the thread; the
   thread fills the rest, which main reads only after joining it. */
struct strip {
    const struct picture* picture;
    int first, rows, last;
    unsigned char* out;
    /* size counts the compressed bytes in out; raw counts the filtered bytes before compression,
       including one filter byte per row. */
    size_t size, raw;
    uLong adler;
};

static void decode(const char* path, struct picture* picture) {
    FILE* in = fopen(path, "rb");
    if (!in) {
        perror(path);
        exit(1);
    }
    struct jpeg_decompress_struct info;
    struct jpeg_error_mgr errors;
    /* The standard handler prints a message and exits the process on a fatal error, so the calls
       below need no result checks. */
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, in);
    jpeg_read_header(&info, TRUE);
    /* Must come after the header is read, which sets a default, and before decompression starts,
       which fixes the output format. */
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    picture->width = (int)info.output_width;
    picture->height = (int)info.output_height;
    picture->stride = (size_t)picture->width * 3;
    picture->rgb = malloc(picture->stride * (size_t)picture->height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = picture->rgb + picture->stride * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    fclose(in);
}

static void* deflate_strip(void* argument) {
    struct strip* s = argument;
    const struct picture* p = s->picture;
    const size_t row_bytes = p->stride + 1;
    z_stream z;
    memset(&z, 0, sizeof z);
    /* Negative window bits give raw deflate with no zlib header or checksum; main puts a single
       pair around the joined strips. */
    deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_RLE);
    s->raw = row_bytes * (size_t)s->rows;
    /* The extra bytes leave room for the empty block that a sync flush appends. */
    const size_t capacity = deflateBound(&z, (uLong)s->raw) + 64;
    s->out = malloc(capacity);
    z.next_out = s->out;
    z.avail_out = (uInt)capacity;
    unsigned char* filtered = malloc(row_bytes);
    s->adler = adler32(0, Z_NULL, 0);
    for (int y = s->first; y < s->first + s->rows; ++y) {
        const unsigned char* row = p->rgb + p->stride * (size_t)y;
        /* A strip's first row still uses the row above it, though another strip owns that row, so
           the filtered bytes do not depend on where the picture is cut. */
        const unsigned char* above = y > 0 ? row - p->stride : NULL;
        filtered[0] = 2; /* Up */
        for (size_t i = 0; i < p->stride; ++i) {
            /* The difference wraps modulo 256: 10 below 250 is stored as 16, and 250 + 16 wraps
               back to 10. */
            filtered[i + 1] = (unsigned char)(row[i] - (above ? above[i] : 0));
        }
        s->adler = adler32(s->adler, filtered, (uInt)row_bytes);
        z.next_in = filtered;
        z.avail_in = (uInt)row_bytes;
        const int end = y + 1 == s->first + s->rows;
        /* A sync flush ends on a byte boundary without marking the final block, so the next
           strip's bytes can follow directly. Only the last strip closes the stream. */
        deflate(&z, end ? (s->last ? Z_FINISH : Z_SYNC_FLUSH) : Z_NO_FLUSH);
    }
    s->size = capacity - z.avail_out;
    deflateEnd(&z);
    free(filtered);
    return NULL;
}

/* Stores the value most significant byte first: 1920 becomes 00 00 07 80. */
static void put32(unsigned char* at, uint32_t value) {
    at[0] = (unsigned char)(value >> 24);
    at[1] = (unsigned char)(value >> 16);
    at[2] = (unsigned char)(value >> 8);
    at[3] = (unsigned char)value;
}

static void write_all(int fd, const void* data, size_t size) {
    const char* at = data;
    /* write may accept only part of the data, so the loop continues from where it stopped. */
    while (size > 0) {
        ssize_t n = write(fd, at, size);
        if (n <= 0) {
            perror("write");
            exit(1);
        }
        at += n;
        size -= (size_t)n;
    }
}

static void chunk(int fd, const char* type, const unsigned char* data, size_t size) {
    unsigned char head[8];
    /* The length counts the data alone, not the type or the checksum. */
    put32(head, (uint32_t)size);
    memcpy(head + 4, type, 4);
    uLong crc = crc32(0, head + 4, 4);
    crc = crc32(crc, data, (uInt)size);
    unsigned char tail[4];
    put32(tail, (uint32_t)crc);
    write_all(fd, head, 8);
    write_all(fd, data, size);
    write_all(fd, tail, 4);
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s BACKGROUND.jpeg OUTPUT.png\n", argv[0]);
        return 2;
    }
    struct picture picture;
    decode(argv[1], &picture);

    cpu_set_t cpus;
    /* Counts the processors this process may run on, which can be fewer than the machine has. */
    int threads = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
    /* Keeps at least one row in each strip; a strip without rows would never flush or finish its
       stream. */
    if (threads > picture.height) {
        threads = picture.height;
    }
    struct strip* strips = calloc((size_t)threads, sizeof *strips);
    pthread_t* ids = calloc((size_t)threads, sizeof *ids);
    for (int i = 0; i < threads; ++i) {
        strips[i].picture = &picture;
        /* Each strip starts where the previous one ends: 10 rows over 4 threads start at 0, 2, 5
           and 7. The wide type keeps the product from overflowing. */
        strips[i].first = (int)((long long)picture.height * i / threads);
        strips[i].rows = (int)((long long)picture.height * (i + 1) / threads) - strips[i].first;
        strips[i].last = i + 1 == threads;
        pthread_create(&ids[i], NULL, deflate_strip, &strips[i]);
    }
    /* Two bytes of zlib header and four of Adler-32 surround the strips. */
    size_t total = 2 + 4;
    for (int i = 0; i < threads; ++i) {
        pthread_join(ids[i], NULL);
        total += strips[i].size;
    }
    unsigned char* idat = malloc(total);
    idat[0] = 0x78;
    idat[1] = 0x01;
    size_t at = 2;
    uLong adler = adler32(0, Z_NULL, 0);
    for (int i = 0; i < threads; ++i) {
        memcpy(idat + at, strips[i].out, strips[i].size);
        at += strips[i].size;
        /* Merges the checksums in row order without rereading the data; this needs each strip's
           uncompressed length. */
        adler = adler32_combine(adler, strips[i].adler, (z_off_t)strips[i].raw);
    }
    put32(idat + at, (uint32_t)adler);

    char temporary[4096];
    /* Sharing the target's directory keeps the rename within one filesystem, and the process id
       separates concurrent runs. */
    snprintf(temporary, sizeof temporary, "%s.tmp-%d", argv[2], (int)getpid());
    int fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        perror(temporary);
        return 1;
    }
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    unsigned char header[13];
    put32(header, (uint32_t)picture.width);
    put32(header + 4, (uint32_t)picture.height);
    header[8] = 8;  /* bits per sample */
    header[9] = 2;  /* RGB */
    header[10] = 0; /* deflate */
    header[11] = 0; /* adaptive filters */
    header[12] = 0; /* not interlaced */
    write_all(fd, signature, 8);
    chunk(fd, "IHDR", header, sizeof header);
    chunk(fd, "IDAT", idat, total);
    chunk(fd, "IEND", NULL, 0);
    /* The order matters: the data is flushed before the rename, and a failed step skips the later
       ones, leaving an existing target untouched. */
    if (fdatasync(fd) != 0 || close(fd) != 0 || rename(temporary, argv[2]) != 0) {
        perror(argv[2]);
        return 1;
    }
    return 0;
}
