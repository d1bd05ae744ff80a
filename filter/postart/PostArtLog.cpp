/*
 * Hands out one category that is never deleted, so late logging stays valid.
 */
#include "filter/postart/PostArtLog.h"

const QLoggingCategory& postArtLogCategory()
{
    static const QLoggingCategory* category = new QLoggingCategory("lib.cmp.panels.postart");
    return *category;
}
