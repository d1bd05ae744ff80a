// The basic operations on 4096 x 4096 channels through the tile drivers, with
// their vector kernels ("Pelor") and forced onto their scalar loops
// ("PelorScalar"), beside OpenCV doing the same per-pixel work on plain
// images: multiply (cv::multiply, scaled by 1/255 or 1/65535 for integers),
// multiply-three (two scaled multiplies), invert (cv::bitwise_not for
// integers, cv::subtract from 1 for floats) and the memory conversions
// between 8-bit, 16-bit and float (convertTo with the matching scale); and
// memcpy of the result's bytes; and invert in place on both sides (our
// channel its own destination, cv::bitwise_not(a, a)). Inputs are random
// per pixel, so no tile is uniform. One thread: the drivers run on the
// caller's thread.
// Steady state on both sides: every destination (our channel or buffer,
// OpenCV's matrix, the memcpy buffer) is made once and rewritten by each run.

#include "datastorage/channels/DataChannel.h"
#include "datastorage/conversions/ConvertMemory.h"
#include "datastorage/interpolation/Multiply3.h"
#include "datastorage/processing/Invert.h"
#include "datastorage/processing/Multiply.h"
#include "datastorage/processing/TileDrivers.h"
#include "datastorage/simd/SimdLevel.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace Pelor::DataStorage;
using Pelor::IPoint;
using Pelor::ISize;

namespace {

constexpr int kSize = 4096;
constexpr int64_t kPixels = int64_t(kSize) * kSize;

int bytesOf(int type)
{
    return type == -1 ? 1 : type == -2 ? 2 : 4;
}

int cvTypeOf(int type)
{
    return type == -1 ? CV_8U : type == -2 ? CV_16U : CV_32F;
}

double fullOf(int type)
{
    return type == -1 ? 255.0 : type == -2 ? 65535.0 : 1.0;
}

const char* nameOf(int type)
{
    return type == -1 ? "8bit" : type == -2 ? "16bit" : "float";
}

// Random samples of a type over the whole plane, as raw bytes.
std::vector<uint8_t> randomPlane(int type, unsigned seed)
{
    std::vector<uint8_t> bytes(size_t(kPixels) * size_t(bytesOf(type)));
    std::mt19937 rng(seed);
    if (type == -3) {
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (size_t i = 0; i < bytes.size(); i += 4) {
            const float f = unit(rng);
            std::memcpy(&bytes[i], &f, 4);
        }
    } else {
        for (uint8_t& b : bytes)
            b = uint8_t(rng());
    }
    return bytes;
}

DataChannel channelOf(const std::vector<uint8_t>& bytes, int type)
{
    DataChannel ch(ISize(kSize, kSize), type);
    setData(ch, ch.rect(), bytes.data(), unsigned(kSize * bytesOf(type)));
    return ch;
}

void setRate(benchmark::State& state)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
    state.counters["MPix/s"] =
        benchmark::Counter(double(kPixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// The operation with `inputs` inputs of type `type` into a result of that
// type, through the tile driver of its input count.
void runOperation(benchmark::State& state, BaseDataProcessing* op, int type, int inputs, bool scalar)
{
    std::vector<DataChannel> in;
    for (int k = 0; k < inputs; ++k)
        in.push_back(channelOf(randomPlane(type, unsigned(k + 1)), type));
    DataChannel dst(ISize(kSize, kSize), type);
    std::unique_ptr<Simd::ScalarOnlyScope> scalarOnly;
    if (scalar)
        scalarOnly = std::make_unique<Simd::ScalarOnlyScope>();
    for (auto _ : state) {
        ProcessingTarget target{&dst, Region(dst.rect()), false, 0};
        if (inputs == 1)
            runDataProcessing1(op, target, {&in[0], IPoint()}, nullptr);
        else if (inputs == 2)
            runDataProcessing2(op, target, {&in[0], IPoint()}, {&in[1], IPoint()}, nullptr);
        else
            runDataProcessing3(op, target, {&in[0], IPoint()}, {&in[1], IPoint()}, {&in[2], IPoint()}, nullptr);
        benchmark::DoNotOptimize(&dst);
    }
    setRate(state);
}

void mulPelor(benchmark::State& state, int type, bool scalar)
{
    BaseDataProcessing::ptr_t op = createDataProcessing_mul(type, type, type);
    runOperation(state, op.get(), type, 2, scalar);
}

void mul3Pelor(benchmark::State& state, int type, bool scalar)
{
    BaseDataProcessing::ptr_t op = createDataProcessing_mul3(type, type, type, type);
    runOperation(state, op.get(), type, 3, scalar);
}

void invertPelor(benchmark::State& state, int type, bool scalar)
{
    BaseDataProcessing::ptr_t op = createDataProcessing_invert(type, type);
    runOperation(state, op.get(), type, 1, scalar);
}

// Invert in place: the channel is its own destination, as an operation
// applied to a layer's channel runs. Every run sees the same kind of data
// (inverting twice gives integers back exactly, floats to within rounding).
void invertInPlacePelor(benchmark::State& state, int type, bool scalar)
{
    BaseDataProcessing::ptr_t op = createDataProcessing_invert(type, type);
    DataChannel channel = channelOf(randomPlane(type, 1), type);
    std::unique_ptr<Simd::ScalarOnlyScope> scalarOnly;
    if (scalar)
        scalarOnly = std::make_unique<Simd::ScalarOnlyScope>();
    for (auto _ : state) {
        ProcessingTarget target{&channel, Region(channel.rect()), false, 0};
        runDataProcessing1(op.get(), target, {&channel, IPoint()}, nullptr);
        benchmark::DoNotOptimize(&channel);
    }
    setRate(state);
}

cv::Mat matOf(std::vector<uint8_t>& bytes, int type)
{
    return cv::Mat(kSize, kSize, cvTypeOf(type), bytes.data());
}

void mulOpenCV(benchmark::State& state, int type)
{
    cv::setNumThreads(1);
    std::vector<uint8_t> sa = randomPlane(type, 1), sb = randomPlane(type, 2);
    const cv::Mat a = matOf(sa, type), b = matOf(sb, type);
    cv::Mat dst;
    for (auto _ : state) {
        cv::multiply(a, b, dst, 1.0 / fullOf(type));
        benchmark::DoNotOptimize(dst.data);
    }
    setRate(state);
}

void mul3OpenCV(benchmark::State& state, int type)
{
    cv::setNumThreads(1);
    std::vector<uint8_t> sa = randomPlane(type, 1), sb = randomPlane(type, 2), sc = randomPlane(type, 3);
    const cv::Mat a = matOf(sa, type), b = matOf(sb, type), c = matOf(sc, type);
    cv::Mat ab, dst;
    for (auto _ : state) {
        cv::multiply(a, b, ab, 1.0 / fullOf(type));
        cv::multiply(ab, c, dst, 1.0 / fullOf(type));
        benchmark::DoNotOptimize(dst.data);
    }
    setRate(state);
}

// cv::bitwise_not (1 - x for floats) into a second matrix, or in place.
void invertOpenCVRun(benchmark::State& state, int type, bool inPlace)
{
    cv::setNumThreads(1);
    std::vector<uint8_t> sa = randomPlane(type, 1);
    cv::Mat a = matOf(sa, type), dst;
    cv::Mat& out = inPlace ? a : dst;
    for (auto _ : state) {
        if (type == -3)
            cv::subtract(cv::Scalar(1.0), a, out);
        else
            cv::bitwise_not(a, out);
        benchmark::DoNotOptimize(out.data);
    }
    setRate(state);
}

void invertOpenCV(benchmark::State& state, int type) { invertOpenCVRun(state, type, false); }
void invertInPlaceOpenCV(benchmark::State& state, int type) { invertOpenCVRun(state, type, true); }

// memcpy of a result plane's bytes.
void copyPlane(benchmark::State& state, int type)
{
    std::vector<uint8_t> src = randomPlane(type, 1), dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
    }
    setRate(state);
}

// A whole plane's samples as one contiguous run through convertMemory (the
// vector row converter and the scalar tail).
void convertPelor(benchmark::State& state, int dstType, int srcType, bool scalar)
{
    std::vector<uint8_t> src = randomPlane(srcType, 1);
    std::vector<uint8_t> dst(size_t(kPixels) * size_t(bytesOf(dstType)));
    std::unique_ptr<Simd::ScalarOnlyScope> scalarOnly;
    if (scalar)
        scalarOnly = std::make_unique<Simd::ScalarOnlyScope>();
    for (auto _ : state) {
        convertMemory(dst.data(), src.data(), dstType, srcType, int(kPixels));
        benchmark::DoNotOptimize(dst.data());
    }
    setRate(state);
}

void convertOpenCV(benchmark::State& state, int dstType, int srcType)
{
    cv::setNumThreads(1);
    std::vector<uint8_t> src = randomPlane(srcType, 1);
    const cv::Mat a = matOf(src, srcType);
    cv::Mat dst;
    for (auto _ : state) {
        a.convertTo(dst, cvTypeOf(dstType), fullOf(dstType) / fullOf(srcType));
        benchmark::DoNotOptimize(dst.data);
    }
    setRate(state);
}

void registerAll()
{
    struct Op {
        const char* name;
        void (*pelor)(benchmark::State&, int, bool);
        void (*peer)(benchmark::State&, int);
    };
    const Op ops[] = {{"mul", mulPelor, mulOpenCV},
                      {"mul3", mul3Pelor, mul3OpenCV},
                      {"invert", invertPelor, invertOpenCV},
                      {"invertInPlace", invertInPlacePelor, invertInPlaceOpenCV}};
    for (const Op& op : ops)
        for (int type : {-1, -2, -3}) {
            const std::string base = std::string(op.name) + "_" + nameOf(type) + "4096/";
            benchmark::RegisterBenchmark((base + "Pelor").c_str(), op.pelor, type, false)->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((base + "PelorScalar").c_str(), op.pelor, type, true)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((base + "OpenCV").c_str(), op.peer, type)->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((base + "memcpy").c_str(), copyPlane, type)->Unit(benchmark::kMillisecond);
        }
    const int pairs[6][2] = {{-2, -1}, {-3, -1}, {-1, -2}, {-3, -2}, {-1, -3}, {-2, -3}};
    for (const auto& p : pairs) {
        const std::string base = std::string("convert_") + nameOf(p[1]) + "to" + nameOf(p[0]) + "4096/";
        benchmark::RegisterBenchmark((base + "Pelor").c_str(), convertPelor, p[0], p[1], false)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((base + "PelorScalar").c_str(), convertPelor, p[0], p[1], true)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((base + "OpenCV").c_str(), convertOpenCV, p[0], p[1])
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((base + "memcpy").c_str(), copyPlane, p[0])->Unit(benchmark::kMillisecond);
    }
}

const int kRegistered = (registerAll(), 0);

} // namespace
