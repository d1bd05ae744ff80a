#pragma once

// A plane loaded through a format of the caller's, as the format tests load
// their fixtures: without metadata, the format's error the failure's words.

#include "fileformat/core/FileFormatBase.h"

#include <QIODevice>

#include <gtest/gtest.h>

namespace Pelor::Test {

// Whether `format` (a fresh one, whose warnings and notes the caller reads
// afterwards) reads the device's plane.
inline ::testing::AssertionResult loadsPlane(Document::FileFormat::FileFormatBase& format, QIODevice* device,
                                             DataStorage::PixelPlane& plane)
{
    CMM::cProfile::ptr_t profile;
    Document::MetaData::ptr noMetadata;
    if (format.LoadPlane(device, plane, profile, noMetadata, nullptr, nullptr))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the plane is not read: " << format.m_error.toStdString();
}

} // namespace Pelor::Test
