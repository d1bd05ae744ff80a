#pragma once

// Shared pieces of the format benchmarks: the synthesised photograph,
// libvips started as the other peers run, libjpeg-turbo's decode of a JPEG
// in memory, and a program run on some of this one's processors.

// libvips (glib) comes before Qt, whose keyword macros clash with glib's names.
#include <vips/vips8>

#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <jpeglib.h>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace Pelor::Bench {

// A photograph of w x h pixels: smooth fields of colour with a fine grain,
// so that the compressors see realistic data. put(i, level) receives sample
// i (rows packed, R G B) as a level on the 0..255 scale, not yet clamped.
template <class Put>
void synthesisePhoto(int w, int h, Put put)
{
    std::mt19937 rng(7);
    std::normal_distribution<float> grain(0.0f, 3.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float u = float(x) / float(w), v = float(y) / float(h);
            const float base[3] = {120 + 90 * std::sin(6.0f * u + 2.0f * v), 110 + 80 * std::cos(4.0f * v - 3.0f * u),
                                   100 + 70 * std::sin(9.0f * u * v + 1.0f)};
            for (int c = 0; c < 3; ++c)
                put((size_t(y) * size_t(w) + size_t(x)) * 3 + size_t(c), base[c] + grain(rng));
        }
}

// libvips on one thread without its operation cache, as the other peers
// run; false when it does not start.
inline bool vipsOnOneThread(const char* program)
{
    static const bool started = [program] {
        if (VIPS_INIT(program))
            return false;
        vips_concurrency_set(1);
        vips_cache_set_max(0);
        return true;
    }();
    return started;
}

// Decodes an RGB JPEG in memory into packed rows of `pixels`.
inline void decodeJpegRgb(const uint8_t* data, size_t size, uint8_t* pixels)
{
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels + size_t(info.output_scanline) * info.output_width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
}

// Runs the program on the first n processors of this one's; false when it
// does not start or fails.
inline bool runOn(int n, const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    cpu_set_t all, some;
    sched_getaffinity(0, sizeof all, &all);
    CPU_ZERO(&some);
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < n; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &some);
            ++taken;
        }
    // The child keeps the processors it is started on.
    sched_setaffinity(0, sizeof some, &some);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    sched_setaffinity(0, sizeof all, &all);
    int status = 0;
    return spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace Pelor::Bench
