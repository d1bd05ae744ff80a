#pragma once

// The two pictures compiled into the program:
//   signatureLogo        514 x 300 RGBA, the signature shown when none is
//                        chosen: a brush-written scrawl with a swash beneath,
//                        dark ink on a transparent ground;
//   notFoundPlaceholder  100 x 100 RGBA, shown for a picture that cannot be
//                        loaded: a grey card with a landscape glyph struck
//                        through in red, transparent round its corners.

#include <QImage>

namespace Pelor::TextureLib {

QImage signatureLogo();
QImage notFoundPlaceholder();

} // namespace Pelor::TextureLib
