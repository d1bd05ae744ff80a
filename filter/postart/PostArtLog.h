#pragma once

// The logging category of the post-processing steps and their pipeline,
// "lib.cmp.panels.postart", created once on first use.

#include <QLoggingCategory>

const QLoggingCategory& postArtLogCategory();
