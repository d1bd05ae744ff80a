#pragma once

// The style's own options of factory presets read by the preset list reader.

#include "app/PresetValues.h"
#include "filter/window/PresetList.h"

#include <QList>

#include <algorithm>

namespace Pelor::Test {

// The presets with the options of their finishing steps (the
// post-processing groups, which the window's factory-preset test counts)
// taken out: what is left is the style's own options.
inline void keepStyleOptions(QList<PresetValues>& presets)
{
    for (PresetValues& p : presets)
        p.values.erase(std::remove_if(p.values.begin(), p.values.end(),
                                      [](const PresetValues::Entry& e) {
                                          for (const Pelor::Presets::PresetOption& o :
                                               Pelor::Presets::presetOptionTable())
                                              if (o.code == e.code)
                                                  return o.group >= 10;
                                          return false;
                                      }),
                       p.values.end());
}

} // namespace Pelor::Test
